// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reading a settings file whole, safely: only a regular file (or a link to one) is opened for
// reading, never a FIFO or a device, and the size limit is checked while reading, not taken from
// what stat reports, so no file can block start-up or eat memory without end.

#include <cstddef>
#include <string>

namespace win {

struct RegularFileRead
{
    enum class Status {
        Missing,    // nothing at the path (a dangling link included)
        Read,       // text holds the whole file
        Unreadable, // something is there that cannot be read whole; problem says why
    };

    Status status = Status::Missing;
    std::string text;
    std::string problem; // "not a regular file", "larger than 64 MiB", "open: Permission denied"

    static RegularFileRead of(const std::string& path, std::size_t limit);
};

} // namespace win
