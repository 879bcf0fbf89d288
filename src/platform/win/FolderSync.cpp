// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/FolderSync.h"

#include "platform/win/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace win {

int syncFolder(const std::string& folder, int (*syncFd)(int fd))
{
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return errno;
    if ((syncFd != nullptr ? syncFd(fd.get()) : ::fsync(fd.get())) != 0)
        return errno;
    return 0;
}

} // namespace win
