// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/FileErase.h"

#include "platform/vcl/Exception.h"
#include "platform/vcl/StringUtils.h"
#include "platform/win/FileSystem.h"
#include "platform/win/LastError.h"

namespace vcl {

// Deletes a file and turns a failure into an EInOutError whose number and text come from the same
// error code. A code that stands for an errno is turned back into that errno; others keep their
// own number.
int InOutErrorNumber(unsigned errorCode)
{
    return win::isErrnoError(errorCode) ? win::errnoOfError(errorCode)
                                        : static_cast<int>(errorCode);
}

std::string InOutErrorText(unsigned errorCode)
{
    switch (errorCode) {
    case ERROR_FILE_NOT_FOUND:
        return "File not found";
    case ERROR_PATH_NOT_FOUND:
        return "Invalid filename";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "Too many open files";
    case ERROR_ACCESS_DENIED:
        return "File access denied";
    default:
        return Format("I/O error %d", InOutErrorNumber(errorCode));
    }
}

void Erase(const std::string& FileName)
{
    if (DeleteFileA(FileName.c_str()))
        return;
    // Read once and first, before another call can replace it, so that number and text agree.
    const DWORD code = GetLastError();
    throw EInOutError(InOutErrorNumber(code), InOutErrorText(code));
}

} // namespace vcl
