// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/OwnRecordings.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

bool isDigit(char c)
{
    // Not std::isdigit: the process locale must not widen what counts as ours.
    return c >= '0' && c <= '9';
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The same directory by name, or by identity when the names differ ("a//b", a linked folder).
bool sameDirectory(const std::string& a, const std::string& b)
{
    const std::string left = withoutTrailingSlashes(a);
    const std::string right = withoutTrailingSlashes(b);
    if (left == right)
        return true;
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::stat(left.c_str(), &first) == 0 && ::stat(right.c_str(), &second) == 0 &&
           S_ISDIR(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

bool IsOwnRecordingName(std::string_view fileName)
{
    constexpr std::string_view suffix = ".AVI";
    if (fileName.size() != 11 + suffix.size() || fileName.substr(11) != suffix)
        return false;
    return std::all_of(fileName.begin(), fileName.begin() + 8, isDigit) && fileName[8] == '_' &&
           isDigit(fileName[9]) && isDigit(fileName[10]);
}

bool IsOwnRecording(const std::string& folder, const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || folder.empty())
        return false;
    if (!IsOwnRecordingName(std::string_view(path).substr(slash + 1)))
        return false;
    if (!sameDirectory(path.substr(0, slash + 1), folder))
        return false;
    // lstat: a link is never ours, whatever it points to.
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
