// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/FileSystem.h"

#include "platform/win/LastError.h"
#include "platform/win/Places.h"
#include "platform/win/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Serves the platform's file and folder calls on top of POSIX. The path queries take their text
// from win::Places and copy it into the caller's buffer, while the calls that change the disk go
// through open, unlink and mkdir and turn a failing errno into a last-error code. The two
// directory queries share copyOut, which stores either the whole text with its terminator or
// nothing. FileExists and DirectoryExists answer from stat alone and leave the last-error code as
// it was.
template <typename Size> Size copyOut(const std::string& text, char* buffer, Size size)
{
    if (buffer == nullptr || text.size() + 1 > size)
        return static_cast<Size>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<Size>(text.size());
}

// Takes errno as an argument so that it is read before a further call can change it. The constant
// FALSE lets a BOOL function report and leave in one statement.
BOOL failWithErrno(int errnoValue)
{
    SetLastError(win::errorFromErrno(errnoValue));
    return FALSE;
}

} // namespace

UINT GetWindowsDirectoryA(char* buffer, UINT size)
{
    return copyOut(win::Places::windowsDirectory(), buffer, size);
}

DWORD GetTempPathA(DWORD size, char* buffer)
{
    return copyOut(win::Places::tempDirectory(), buffer, size);
}

DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size)
{
    if (module != nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::string program = win::Places::programFile();
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // Must come before the cut below, which writes at size - 1 and would wrap around for a size of
    // 0.
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A 10-character path with size 8 stores 7 characters and the terminator and returns 8.
    if (program.size() + 1 > size) {
        std::memcpy(fileName, program.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, program.c_str(), program.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(program.size());
}

UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique, char* fileName)
{
    if (path == nullptr || fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string folder = path;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // From here folder also holds the start of the file name: "/tmp" and "abcd" give "/tmp/abc".
    folder += std::string(prefix != nullptr ? prefix : "").substr(0, 3);

    const auto nameFor = [&folder](UINT number) {
        char digits[8];
        // The mask keeps the number to four digits, so it fits the array: 42 gives "002A".
        std::snprintf(digits, sizeof digits, "%04X", number & 0xFFFFu);
        return folder + digits + ".tmp";
    };
    // Sets the error code itself, so callers only have to return 0.
    const auto store = [fileName](const std::string& name) {
        if (name.size() + 1 > static_cast<std::size_t>(MAX_PATH)) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return false;
        }
        std::memcpy(fileName, name.c_str(), name.size() + 1);
        return true;
    };

    if (unique != 0) {
        // The result is the number as it stands in the name: 0x12345 builds "2345" and returns
        // 0x2345.
        unique &= 0xFFFFu;
        return store(nameFor(unique)) ? unique : 0;
    }

    // Start at a random number so that two programs seldom race over the same names.
    static std::minstd_rand random{std::random_device{}()};
    // The remainder is 0 to 0xFFFE, so adding 1 keeps out 0, which means failure to the caller.
    UINT number = static_cast<UINT>(random() % 0xFFFFu) + 1;
    // The step wraps from 0xFFFF to 1, so the loop tries each of the 65535 numbers once.
    for (int tries = 0; tries < 0xFFFF; ++tries, number = number % 0xFFFFu + 1) {
        const std::string name = nameFor(number);
        // Stored before the file is created, so a name too long for the caller leaves no file
        // behind.
        if (!store(name))
            return 0;
        // Created empty and left to the caller: its close has nothing to lose.
        if (const win::UniqueFd fd(
                ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            fd) {
            SetLastError(ERROR_SUCCESS);
            return number;
        }
        // EEXIST only means that this name is taken; another error, such as a missing folder, ends
        // the search at once.
        if (errno != EEXIST) {
            failWithErrno(errno);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

BOOL DeleteFileA(const char* fileName)
{
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat info
    {
    };
    // lstat judges a symbolic link by its own mode and not its target's, in step with unlink,
    // which removes the link itself.
    if (::lstat(fileName, &info) != 0)
        return failWithErrno(errno);
    // Root may unlink anything; the read-only attribute protected the file from everyone.
    if (!S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A directory gets past the write-bit test and is refused here, which errorFromErrno reports
    // as access denied.
    if (::unlink(fileName) != 0)
        return failWithErrno(errno);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CreateDirectoryA(const char* pathName, const void* /*securityAttributes*/)
{
    if (pathName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A missing parent is a path not found here, as the platform reports it.
    if (::mkdir(pathName, 0777) != 0)
        return failWithErrno(errno == ENOENT ? ENOTDIR : errno);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

bool FileExists(const std::string& fileName)
{
    struct stat info
    {
    };
    // stat follows links, so a link whose target is gone counts as not existing.
    return ::stat(fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& directory)
{
    struct stat info
    {
    };
    return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateDir(const std::string& directory)
{
    return CreateDirectoryA(directory.c_str(), nullptr) != FALSE;
}
