// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// File name parts, with "/" as the only path delimiter.

#include <string>

std::string ExtractFilePath(const std::string& fileName); // up to and including the last "/"
std::string ExtractFileName(const std::string& fileName); // after the last "/"
std::string ExtractFileExt(const std::string& fileName);  // from the last "." of the name, or ""
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
std::string IncludeTrailingPathDelimiter(const std::string& path);

namespace win {
// The folder a file of that path lies in, with its trailing "/" (ExtractFilePath), and "./" for a
// bare name, so that it can be opened, listed and compared as it stands.
std::string folderOf(const std::string& path);
} // namespace win
