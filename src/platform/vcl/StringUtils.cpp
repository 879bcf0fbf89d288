// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/StringUtils.h"

#include "platform/win/AsciiText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace vcl {

namespace {

bool isTrimmed(char c)
{
    // The cast keeps UTF-8 bytes from 0x80 up out of the trimmed range; as signed chars they would
    // be negative and count as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string Trim(const std::string& S)
{
    return TrimLeft(TrimRight(S));
}

std::string TrimLeft(const std::string& S)
{
    const auto first = std::find_if_not(S.begin(), S.end(), isTrimmed);
    return std::string(first, S.end());
}

std::string TrimRight(const std::string& S)
{
    const auto last = std::find_if_not(S.rbegin(), S.rend(), isTrimmed);
    // base() points just past the last kept character, or to begin() when all are trimmed, which
    // gives an empty string.
    return std::string(S.begin(), last.base());
}

bool SameText(const std::string& S1, const std::string& S2)
{
    return win::sameAsciiText(S1, S2);
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring call uses up args, so the second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string result;
    if (length > 0) {
        result.resize(static_cast<std::size_t>(length));
        // The extra byte is the string's own terminator, which vsnprintf overwrites with a zero.
        std::vsnprintf(result.data(), result.size() + 1, format, again);
    }
    va_end(again);
    return result;
}

} // namespace vcl
