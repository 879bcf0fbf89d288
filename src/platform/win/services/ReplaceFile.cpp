// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/services/ReplaceFile.h"

#include "platform/win/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace win {

// Writes contents to a uniquely named file next to path and renames it over path, one step because
// both are in the same directory. Each failure after the temporary file exists tries to remove it
// and leaves path as it was; errno is saved first, since unlink may change it.
Result replaceFile(const std::string& path, const std::string& contents)
{
    std::string pattern = path + ".XXXXXX";
    // mkostemp fills in the X's in place, so it needs a writable buffer with a terminator.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp makes the file with mode 0600, exclusively.
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd)
        return errnoFailure("mkstemp " + pattern, errno);
    const std::string temporary(name.data());
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd.get(), data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that returns 0 sets no errno, so it is reported as a full disk.
            const int error = written < 0 ? errno : ENOSPC;
            ::unlink(temporary.c_str());
            return errnoFailure("write " + temporary, error);
        }
        // A write may be short: 4 of 10 bytes taken leaves 6 to go.
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::close(fd.release()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return errnoFailure("close " + temporary, error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return errnoFailure("rename " + temporary + " to " + path, error);
    }
    return Result::success();
}

} // namespace win
