// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/FilePath.h"

namespace {

// Splits a path at its last "/" and the name after it at its last ".", working on the string alone
// and never asking the disk. nameStart and extensionStart find the two cut points, and the
// functions below take their substrings there.
std::string::size_type nameStart(const std::string& fileName)
{
    const auto slash = fileName.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The "." that starts the extension, or npos; a dot in a folder name does not count.
std::string::size_type extensionStart(const std::string& fileName)
{
    const auto dot = fileName.rfind('.');
    // In "a.b/c" the dot at 1 lies before the name's start at 4, so there is no extension.
    if (dot == std::string::npos || dot < nameStart(fileName))
        return std::string::npos;
    return dot;
}

} // namespace

std::string ExtractFilePath(const std::string& fileName)
{
    return fileName.substr(0, nameStart(fileName));
}

std::string ExtractFileName(const std::string& fileName)
{
    return fileName.substr(nameStart(fileName));
}

std::string ExtractFileExt(const std::string& fileName)
{
    const auto dot = extensionStart(fileName);
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension)
{
    const auto dot = extensionStart(fileName);
    return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& path)
{
    if (!path.empty() && path.back() == '/')
        return path;
    // An empty path becomes "/", the root, not the current folder.
    return path + '/';
}

namespace win {

std::string folderOf(const std::string& path)
{
    const std::string folder = ExtractFilePath(path);
    return folder.empty() ? std::string("./") : folder;
}

} // namespace win
