// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The platform's per-thread last-error code and the mapping of errno onto its error codes.

#include "platform/win/WinTypes.h"

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_KEY_DELETED = 1018;

DWORD GetLastError();
void SetLastError(DWORD errorCode);

namespace win {

// An errno without a platform counterpart travels as an application-defined code (bit 29 set,
// as the platform reserves it for applications) so that its number survives unchanged.
constexpr DWORD ERRNO_ERROR_FLAG = 0x20000000;

DWORD errorFromErrno(int errnoValue);
constexpr bool isErrnoError(DWORD code)
{
    return (code & ERRNO_ERROR_FLAG) != 0;
}
constexpr int errnoOfError(DWORD code)
{
    return static_cast<int>(code & ~ERRNO_ERROR_FLAG);
}

} // namespace win
