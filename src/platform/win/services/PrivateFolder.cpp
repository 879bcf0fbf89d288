// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/services/PrivateFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

// Creates an absolute path part by part, then judges only the last part, so a folder that was
// already there must pass the same tests as one just made. Folders made before a refusal stay.
Result makePrivateFolder(const std::string& folder)
{
    std::string path = folder;
    // lstat follows a link whose name ends in a slash, so with "/tmp/x/" the link test below would
    // miss it.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path[0] != '/')
        return Result::failure("The folder " + folder + " is not an absolute path");
    // Each folder from the first missing one down.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        // "/run/a/b" gives "/run", "/run/a" and, with slash at npos, the whole path.
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errnoFailure("mkdir " + part, errno);
        if (slash == std::string::npos)
            break;
    }
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0)
        return errnoFailure("lstat " + path, errno);
    if (!S_ISDIR(info.st_mode))
        return Result::failure("The folder " + path + " is not a folder (a link or a file)");
    if (info.st_uid != ::getuid())
        return Result::failure("The folder " + path + " belongs to another user");
    // Any group or other bit refuses: 0750 & 0077 leaves 0050.
    if ((info.st_mode & 0077) != 0)
        return Result::failure("The folder " + path + " is open to other users (mode " +
                               std::to_string((info.st_mode >> 6) & 7) +
                               std::to_string((info.st_mode >> 3) & 7) +
                               std::to_string(info.st_mode & 7) + ")");
    return Result::success();
}

} // namespace win
