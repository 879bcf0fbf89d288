// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reading private-profile (INI) files. Section and key names match without regard to ASCII
// case; blanks around names and values are dropped; lines starting with ";" are comments; the
// first of duplicate keys wins, and of duplicate sections only the first is read; one pair of
// matching quotes ("..." or '...') around a value is removed. A file name without a "/" is
// looked up in the Windows directory. A missing file, section or key gives the default.

#include "platform/win/WinTypes.h"

// Copies at most size - 1 characters and a terminator into returned and returns the number
// copied. A null section lists the section names, a null key the keys of the section, each
// terminated, with one more terminator at the end.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* returned, DWORD size, const char* fileName);
