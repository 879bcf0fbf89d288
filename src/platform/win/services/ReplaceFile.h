// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A small file replaced whole: written to a temporary file beside it (mode 0600) and renamed over
// it, so that a reader sees the old contents or the new, never a part. Not synced: for state that
// is rewritten again in a moment (a file under the runtime folder), not for data to keep.

#include "platform/win/Result.h"

#include <string>

namespace win {

Result replaceFile(const std::string& path, const std::string& contents);

} // namespace win
