// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/vcl/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

// Creates a uniquely named folder and resolves the names passed to its methods below it, creating
// missing parent folders on writing; destruction unlocks and deletes the whole tree.
TempFolder::TempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "lapsecam-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy;
    // pattern stays unchanged for the error message.
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    m_path = buffer.data();
}

TempFolder::~TempFolder()
{
    // Errors are dropped because a destructor must not throw. In the loop each directory gets its
    // permissions back before increment descends into it; symlinks are skipped since changing
    // permissions would follow them to their targets.
    std::error_code ignored;
    // A test may have taken write permission away; give it back so everything can go.
    for (auto it = fs::recursive_directory_iterator(m_path, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

std::string TempFolder::write(const std::string& name, const std::string& content) const
{
    const fs::path file = fs::path(m_path) / name;
    // For "a/b.txt" this creates "a"; folders that already exist are no error.
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    return file.string();
}

std::string TempFolder::read(const std::string& name) const
{
    return readFile(m_path + "/" + name);
}

std::string TempFolder::mkdir(const std::string& name) const
{
    const fs::path folder = fs::path(m_path) / name;
    fs::create_directories(folder);
    return folder.string();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A file that failed to open yields no characters, so the result is an empty string rather
    // than an exception.
    content << in.rdbuf();
    return content.str();
}

} // namespace testing_support
