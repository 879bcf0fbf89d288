// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Text helpers of the runtime library. Strings hold UTF-8 bytes; case rules apply to ASCII.

#include <string>

namespace vcl {

std::string Trim(const std::string& S); // drops characters <= ' ' at both ends
std::string TrimLeft(const std::string& S);
std::string TrimRight(const std::string& S);
bool SameText(const std::string& S1, const std::string& S2);

// printf formatting into a string; callers pass std::string arguments as c_str().
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace vcl
