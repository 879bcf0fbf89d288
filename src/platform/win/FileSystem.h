// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Files and folders: existence tests, creating a folder, deleting a file, the Windows directory,
// the program file, the temporary directory and temporary file names. Failures set the code
// that GetLastError() returns (see LastError.h for the mapping of errno).

#include "platform/win/WinTypes.h"

#include <string>

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;

// Each returns the length copied without the terminator, or, when the buffer is too small, the
// size needed with the terminator (the buffer is then left alone).
UINT GetWindowsDirectoryA(char* buffer, UINT size);
DWORD GetTempPathA(DWORD size, char* buffer);

// Only the running program (module nullptr) is known. A name longer than the buffer is cut,
// terminated, and the result is size with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size);

// Builds path + first three characters of prefix + four hex digits + ".tmp" into fileName
// (MAX_PATH characters). With unique 0 the number is chosen so that the file can be created
// exclusively, and it is created (mode 0600); otherwise the name is only built. Returns the
// number used, 0 on failure.
UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique, char* fileName);

// Fails with ERROR_ACCESS_DENIED for a file whose owner-write bit is clear, root or not, as the
// read-only attribute did.
BOOL DeleteFileA(const char* fileName);
BOOL CreateDirectoryA(const char* pathName, const void* securityAttributes);

bool FileExists(const std::string& fileName); // exists and is not a directory
bool DirectoryExists(const std::string& directory);
bool CreateDir(const std::string& directory); // one level only
