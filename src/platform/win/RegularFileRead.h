// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reading a settings file whole, safely: only a regular file (or a link to one) is opened for
// reading, never a FIFO or a device, and the size limit is checked while reading, not taken from
// what stat reports, so no file can block start-up or eat memory without end.

#include "platform/win/Result.h"

#include <cstddef>
#include <string>

namespace win {

// The whole file, or why not: "not a regular file", "larger than 64 MiB", "open: Permission
// denied". Nothing at the path (a dangling link included) fails with the errno ENOENT.
Expected<std::string> readRegularFile(const std::string& path, std::size_t limit);

} // namespace win
