// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reserving disk space for a capture file ahead of recording (WM_CAP_FILE_ALLOCATE).

#include "platform/avicap/base/Result.h"

#include <cstdint>
#include <string>

namespace avicap {

// Reserves bytes of disk space for path, creating it when missing. The space is reserved past the
// file's end (its length and any recording in it stay as they are), so recording fills it without
// meeting a full disk. Fails with the reason when the disk cannot hold that much.
Result preallocateCaptureFile(const std::string& path, std::uint64_t bytes);

} // namespace avicap
