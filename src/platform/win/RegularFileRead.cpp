// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/RegularFileRead.h"

#include "platform/win/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

// Reads a file into a string through one descriptor: it opens without blocking, checks the type on
// what was opened, then appends blocks until the end or the limit. The helper words the limit:
// 67108864 becomes "64 MiB", 1000 becomes "1000 bytes".
std::string sizeText(std::size_t bytes)
{
    if (bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

Expected<std::string> readRegularFile(const std::string& path, std::size_t limit)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; fstat tells what was opened.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    const int fd = file.get();
    if (fd < 0)
        return errnoFailure("open", errno);
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return errnoFailure("fstat", errno);
    if (!S_ISREG(info.st_mode))
        return Result::failure("not a regular file");
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errnoFailure("read", errno);
        if (got == 0)
            break;
        // Checked before appending, so the text never grows past the limit; a file of exactly that
        // size is accepted.
        if (text.size() + static_cast<std::size_t>(got) > limit)
            return Result::failure("larger than " + sizeText(limit));
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

} // namespace win
