// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/PrivateProfile.h"

#include "platform/win/AsciiText.h"
#include "platform/win/Places.h"
#include "platform/win/RegularFileRead.h"
#include "platform/win/services/EventLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// A profile larger than this is not a settings file; it is read as absent.
constexpr std::size_t maxFileSize = 16 * 1024 * 1024;

// The key keeps the file's spelling, for the list of keys; the value is stored trimmed and without
// its outer quotes.
struct Entry
{
    std::string key;
    std::string value;
};

struct Section
{
    std::string name;
    std::vector<Entry> entries;
};

// "\r" is dropped at the end only, so that lines ending in CR LF read like those ending in LF. The
// result is a view into the caller's text.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Takes off one matching pair. The size test keeps a lone quote from counting as both ends.
std::string_view unquoted(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// A bare "A.INI" becomes "/etc/A.INI" by default; a name with a "/" is used as it stands, even a
// relative one.
std::string resolvedFileName(const char* fileName)
{
    std::string name = fileName != nullptr ? fileName : "";
    if (name.find('/') == std::string::npos)
        return win::Places::windowsDirectory() + "/" + name;
    return name;
}

std::string upperName(std::string_view name)
{
    std::string upper(name);
    for (char& c : upper)
        c = win::asciiUpper(c);
    return upper;
}

std::vector<Section> readProfile(const std::string& fileName)
{
    // Only a regular file is read, and never more than the limit: a FIFO would block start-up,
    // a link to /dev/zero would never end.
    const win::Expected<std::string> file = win::readRegularFile(fileName, maxFileSize);
    // A file that does not exist is an ordinary case and gets no warning. Either way the caller
    // sees an empty profile and falls back to its default.
    if (!file && file.errorNumber() != ENOENT)
        qCWarning(lcSettings).noquote()
            << fileName.c_str() << "read as missing:" << file.error().c_str();
    if (!file)
        return {};

    std::vector<Section> sections;
    // Upper-cased names seen: a large file is read in linear time.
    std::unordered_set<std::string> sectionNames;
    std::unordered_set<std::string> keyNames;
    Section* current = nullptr;
    std::string_view rest = *file;
    bool first = true;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view text = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // A byte order mark left in place would hide the "[" of a section on the first line.
        if (first && text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        first = false;
        text = trim(text);
        if (text.empty() || text.front() == ';')
            continue;
        if (text.front() == '[') {
            const auto close = text.find(']');
            // Without a "]" the rest of the line is the name: "[abc" gives "abc". Text after the
            // "]" is ignored.
            const std::string_view name = trim(text.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            // Only the first section of a name counts; the keys of a repeated one are not seen.
            if (!sectionNames.insert(upperName(name)).second) {
                current = nullptr;
            } else {
                sections.push_back(Section{std::string(name), {}});
                // push_back may move the sections, so this pointer is taken anew after each one.
                current = &sections.back();
                // Keys need to be unique only within their section.
                keyNames.clear();
            }
            continue;
        }
        const auto equals = text.find('=');
        if (current == nullptr || equals == std::string_view::npos)
            continue;
        const std::string_view key = trim(text.substr(0, equals));
        // The first of a repeated key wins. Trimming comes before unquoting, so blanks inside the
        // quotes survive.
        if (keyNames.insert(upperName(key)).second)
            current->entries.push_back(
                Entry{std::string(key), std::string(unquoted(trim(text.substr(equals + 1))))});
    }
    return sections;
}

DWORD copyText(std::string_view text, char* out, DWORD size)
{
    // size must be at least 1, or size - 1 would wrap around; the caller returns early for 0.
    // "abcdef" with size 4 gives "abc" and 3.
    const auto length = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
    return static_cast<DWORD>(length);
}

// Names, each terminated, and a final terminator; cut like the platform cuts such a list.
DWORD copyList(const std::vector<std::string>& names, char* out, DWORD size)
{
    std::string list;
    for (const auto& name : names) {
        list += name;
        list += '\0';
    }
    // Below 2 there is no room for both terminators, and size - 2 further down would wrap around.
    if (size < 2) {
        out[0] = '\0';
        return 0;
    }
    // "ab" and "c" make 5 bytes with their terminators and need a size of 6, returning 5. With
    // size 5, "ab" and its terminator are copied, two more terminators follow and 3 is returned.
    if (list.size() + 1 <= size) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = '\0';
        return static_cast<DWORD>(list.empty() ? 0 : list.size());
    }
    std::memcpy(out, list.data(), size - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return size - 2;
}

} // namespace

// Reads the file again at each call, so a change to it shows at the next one. A null section lists
// the sections and a null key the keys of a section; otherwise the value or the default is copied.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* returned, DWORD size, const char* fileName)
{
    if (returned == nullptr || size == 0)
        return 0;
    const std::vector<Section> sections = readProfile(resolvedFileName(fileName));

    if (section == nullptr) {
        std::vector<std::string> names;
        for (const auto& s : sections)
            names.push_back(s.name);
        return copyList(names, returned, size);
    }
    const auto found = std::find_if(sections.begin(), sections.end(), [&](const Section& s) {
        return win::sameAsciiText(s.name, trim(section));
    });
    if (key == nullptr) {
        std::vector<std::string> names;
        if (found != sections.end())
            for (const auto& e : found->entries)
                names.push_back(e.key);
        return copyList(names, returned, size);
    }
    // A key that is present with an empty value gives that empty value, not the default.
    if (found != sections.end()) {
        for (const auto& e : found->entries)
            if (win::sameAsciiText(e.key, trim(key)))
                return copyText(e.value, returned, size);
    }
    std::string_view fallback = defaultValue != nullptr ? defaultValue : "";
    // Only spaces at the end of the default are dropped; leading ones and tabs stay.
    while (!fallback.empty() && fallback.back() == ' ')
        fallback.remove_suffix(1);
    return copyText(fallback, returned, size);
}
