#include "station/OwnRecordings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace {

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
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
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!IsOwnRecordingName(name) || folder.empty())
        return false;
    if (withoutTrailingSlashes(directory) != withoutTrailingSlashes(folder))
        return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
