// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Erasing a file by name, as the runtime library's Erase does: a failure raises EInOutError with
// the platform's code and its text.

#include <string>

namespace vcl {

// EInOutError "File not found" (2), "Invalid filename" (3), "Too many open files" (4),
// "File access denied" (5, read-only files too), otherwise "I/O error N": N is the platform code,
// or the errno when the platform has no code for it.
void Erase(const std::string& FileName);

// The text and code that an EInOutError for the platform error code carries.
std::string InOutErrorText(unsigned errorCode);
int InOutErrorNumber(unsigned errorCode);

} // namespace vcl
