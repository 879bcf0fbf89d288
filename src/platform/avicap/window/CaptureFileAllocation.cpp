// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/window/CaptureFileAllocation.h"

#include "platform/avicap/avi/CaptureFileOpen.h"
#include "platform/win/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace avicap {

Result preallocateCaptureFile(const std::string& path, std::uint64_t bytes)
{
    if (path.empty())
        return Result::failure("No capture file name is set");
    auto opened = openCaptureFile(path);
    if (!opened)
        return opened.result();
    const win::UniqueFd fd = std::move(opened).value();
    if (bytes == 0)
        return Result::success();
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return Result::failure("Cannot reserve " + std::to_string(bytes) + " bytes for " + path);
    // posix_fallocate would lengthen the file with zeros that a player would read as a broken
    // recording; keeping the size reserves the same blocks.
    const int rc = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    if (rc == 0)
        return Result::success();
    const int error = errno;
    if (error != EOPNOTSUPP)
        return Result::failure(
            errnoMessage("Cannot reserve " + std::to_string(bytes) + " bytes for " + path, error));
    // A file system that cannot reserve: at least the space must be there now.
    struct stat info
    {
    };
    struct statvfs disk
    {
    };
    if (::fstat(fd.get(), &info) != 0 || ::fstatvfs(fd.get(), &disk) != 0)
        return Result::failure(errnoMessage("Cannot reserve space for " + path, errno));
    const std::uint64_t have = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t free = std::uint64_t(disk.f_bavail) * disk.f_frsize;
    if (bytes > have && bytes - have > free)
        return Result::failure(
            errnoMessage("Cannot reserve " + std::to_string(bytes) + " bytes for " + path, ENOSPC));
    return Result::success();
}

} // namespace avicap
