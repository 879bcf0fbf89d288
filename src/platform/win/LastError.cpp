// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/LastError.h"

#include <cerrno>

namespace {
// Keeps one last-error code per thread and maps errno values onto the platform's codes. Reading
// the code does not clear it. The mapping only computes a value, which takes effect once the
// caller hands it to SetLastError.
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD errorCode)
{
    lastError = errorCode;
}

namespace win {

DWORD errorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
        return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EBUSY:
        return ERROR_SHARING_VIOLATION;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        // EIO, 5 on Linux, becomes 0x20000005, from which errnoOfError gets 5 back.
        return ERRNO_ERROR_FLAG | static_cast<DWORD>(errnoValue);
    }
}

} // namespace win
