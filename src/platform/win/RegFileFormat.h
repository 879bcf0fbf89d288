// SPDX-License-Identifier: GPL-2.0-or-later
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

// A whole file as read: our keys, the sections that are not ours kept as text, and what could
// not be read.
struct RegDocument
{
    std::vector<RegKey> keys;
    // Sections of other roots and deletion entries ("[-...]"), exactly as they stood, each from
    // its header line to the next section; written back after our keys.
    std::string foreign;
    // Lines of our sections (or before the first section) that could not be read, and whether
    // a non-empty text lacked the REGEDIT4 (or version 5) header: either way the text held
    // more than keys can carry.
    std::size_t unreadLines = 0;
    bool missingHeader = false;
    bool complete() const { return unreadLines == 0 && !missingHeader; }
};

class RegFileFormat
{
public:
    // Keys in file order, parents before their children. Lines that cannot be read, sections of
    // other roots and deletion entries are left out; nothing here throws for bad text.
    static std::vector<RegKey> parse(std::string_view text);
    // The same keys, with what parse leaves out kept or counted.
    static RegDocument read(std::string_view text);
    // foreign: RegDocument::foreign of the text being replaced, appended as it is.
    static std::string write(const std::vector<RegKey>& keys, std::string_view foreign = {});

    // Names that the text form can carry: no line breaks or NULs; key components non-empty.
    static bool isWritableName(std::string_view name);
    static bool isValidKeyPath(std::string_view path);
};

} // namespace win
