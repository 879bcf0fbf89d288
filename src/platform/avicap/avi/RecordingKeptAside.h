// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Moves a file that the writer cannot add frames to out of the hour's way, untouched: it is
// renamed in its folder to "<name>.kept-YYYYMMDD-HHMMSS<extension>", a name no rotation deletes,
// and never over another file.

#include "platform/avicap/base/Result.h"

#include <string>

namespace avicap {

// fd is the file as it was read; path must still name it. Yields the new path.
Expected<std::string> keepRecordingAside(int fd, const std::string& path);

} // namespace avicap
