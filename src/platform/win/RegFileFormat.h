#pragma once
// The REGEDIT4 text form of the current user's registry: reading what can be read of any text
// and writing it back so that it reads the same.

#include "platform/win/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace win {

struct RegValue
{
    std::string name; // "" is the key's default value, written "@"
    DWORD type = 0;
    std::vector<BYTE> data;
    bool operator==(const RegValue&) const = default;
};

struct RegKey
{
    std::string path; // below HKEY_CURRENT_USER, components joined by "\", "" for the root itself
    std::vector<RegValue> values; // in the order they were first written
    bool operator==(const RegKey&) const = default;
};

class RegFileFormat
{
public:
    // Keys in file order, parents before their children. Lines that cannot be read, sections of
    // other roots and deletion entries are left out; nothing here throws for bad text.
    static std::vector<RegKey> parse(std::string_view text);
    static std::string write(const std::vector<RegKey>& keys);

    // Names that the text form can carry: no line breaks or NULs; key components non-empty.
    static bool isWritableName(std::string_view name);
    static bool isValidKeyPath(std::string_view path);
};

} // namespace win
