// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The case rule of the platform's names (sections, keys, value names, masks): only ASCII letters
// have a case; every other byte, those of UTF-8 sequences too, compares as it is.

#include <algorithm>
#include <string_view>

namespace win {

inline char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool sameAsciiText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiUpper(x) == asciiUpper(y);
           });
}

} // namespace win
