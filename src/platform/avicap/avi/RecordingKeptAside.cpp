// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/avi/RecordingKeptAside.h"

#include "platform/win/Clock.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace avicap {

Expected<std::string> keepRecordingAside(int fd, const std::string& path)
{
    const std::string what = "Cannot keep " + path + " aside";
    struct stat held
    {
    };
    struct stat named
    {
    };
    if (::fstat(fd, &held) != 0)
        return errnoFailure(what, errno);
    if (::lstat(path.c_str(), &named) != 0)
        return errnoFailure(what, errno);
    // Only the very file that was read moves: not a link put in its place, nor a file since.
    if (!S_ISREG(named.st_mode) || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
        return Result::failure(what + ": it is no longer the file that was read");

    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    SYSTEMTIME now;
    GetLocalTime(&now);
    char when[64]; // room for any WORD values, so nothing is ever cut
    std::snprintf(when, sizeof when, ".kept-%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);

    for (int n = 1; n < 1000; ++n) {
        const std::string aside =
            folder + stem + when + (n == 1 ? "" : "-" + std::to_string(n)) + extension;
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        int error = errno;
        if (error == EEXIST)
            continue;
        if (error == EINVAL || error == ENOSYS) {
            // A file system without RENAME_NOREPLACE: a second name, which cannot replace a file,
            // then the first one goes.
            if (::link(path.c_str(), aside.c_str()) == 0) {
                if (::unlink(path.c_str()) == 0)
                    return aside;
                error = errno;
                (void)::unlink(aside.c_str());
            } else {
                error = errno;
                if (error == EEXIST)
                    continue;
            }
        }
        return errnoFailure(what + " as " + aside, error);
    }
    return Result::failure(what + ": every name for it is taken");
}

} // namespace avicap
