// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/avi/CaptureFileOpen.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace avicap {

Expected<win::UniqueFd> openCaptureFile(const std::string& path)
{
    win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd)
        return fd;
    const int error = errno;
    // ELOOP also comes from a loop in the folders above; only a link in the file's place is named.
    struct stat info
    {
    };
    if (error == ELOOP && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return Result::failure("Cannot record into " + path +
                                   ": it is a link, not a recording of this program; nothing is "
                                   "written through it",
                               error);
    return errnoFailure("Cannot open " + path, error);
}

} // namespace avicap
