// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/FolderSync.h"

#include "platform/win/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace win {

// Opens the folder read-only just to have a descriptor to sync, then leaves the sync to the
// callback if one is set; the descriptor is only lent for that call.
Result syncFolder(const std::string& folder, const FolderSyncFunction& sync)
{
    const std::string what = "Cannot sync the folder " + folder;
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return errnoFailure(what, errno);
    if (sync)
        return sync(fd.get(), what);
    if (::fsync(fd.get()) != 0)
        return errnoFailure(what, errno);
    return Result::success();
}

} // namespace win
