// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A fresh folder below the system's temporary directory, removed with everything in it.

#include <string>

namespace testing_support {

class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; } // without a trailing "/"
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Writes (creating folders as needed) and reads files below the folder; read gives "" for a
    // missing file.
    std::string write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    std::string mkdir(const std::string& name) const;

private:
    std::string m_path;
};

std::string readFile(const std::string& path);

} // namespace testing_support
