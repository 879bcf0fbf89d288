// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Opening a capture file by its name, creating it when missing. A symbolic link in the file's
// place is never followed: it is not a recording of ours, and following it would write wherever
// it points (or create its target). Every file the service writes under a name it was given is
// opened here.

#include "platform/avicap/base/Result.h"
#include "platform/win/UniqueFd.h"

#include <string>

namespace avicap {

// The descriptor, read and write, of path; fails with the reason, a link in its place included.
Expected<win::UniqueFd> openCaptureFile(const std::string& path);

} // namespace avicap
