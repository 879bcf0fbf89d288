// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/RegularFileRead.h"

#include "platform/win/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

// Reads a file into memory block by block and reports a status with either the text or the
// problem. The path is opened first and the open descriptor examined, so the type check applies to
// the very file that is read. One local helper gives each failure the same form, and the
// descriptor is closed on every return.
std::string sizeText(std::size_t bytes)
{
    // Only whole multiples are given in MiB: 67108864 becomes "64 MiB", while 65537 stays "65537
    // bytes".
    if (bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

RegularFileRead RegularFileRead::of(const std::string& path, std::size_t limit)
{
    RegularFileRead result;
    // Clears the text, so a read that fails halfway leaves no partial content.
    auto unreadable = [&](std::string problem) {
        result.status = Status::Unreadable;
        result.text.clear();
        result.problem = std::move(problem);
        return result;
    };
    // O_NONBLOCK: opening a FIFO must not wait for a writer; fstat tells what was opened.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    const int fd = file.get();
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return result;
        return unreadable(std::string("open: ") + std::strerror(error));
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return unreadable(std::string("fstat: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return unreadable("not a regular file");
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return unreadable(std::string("read: ") + std::strerror(errno));
        if (got == 0)
            break;
        // Checked before appending, so text never outgrows the limit; exactly limit bytes still
        // pass.
        if (result.text.size() + static_cast<std::size_t>(got) > limit)
            return unreadable("larger than " + sizeText(limit));
        result.text.append(buffer, static_cast<std::size_t>(got));
    }
    result.status = Status::Read;
    return result;
}

} // namespace win
