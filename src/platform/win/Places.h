// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the platform's well-known places lie on this machine: the Windows directory, the program
// file, the registry file of the current user and the temporary directory. Tests move them into
// a folder of their own; the program never does.

#include <optional>
#include <string>

namespace win {

class Places
{
public:
    // An unset member keeps the place at its default.
    struct Overrides
    {
        std::optional<std::string> windowsDirectory;
        std::optional<std::string> programFile;
        std::optional<std::string> registryFile;
        std::optional<std::string> tempDirectory;
        std::optional<std::string> runtimeDirectory;
    };

    // "/etc", without a trailing "/" as GetWindowsDirectoryA reports it.
    static std::string windowsDirectory();
    // The running executable's full path (/proc/self/exe); empty when it cannot be read.
    static std::string programFile();
    // The program file's folder with a trailing "/".
    static std::string programFolder();
    // ${XDG_CONFIG_HOME:-$HOME/.config}/lapsecam/user.reg, or the file the program chose.
    static std::string registryFile();
    // The folder the registry file lies in by default, with a trailing "/":
    // ${XDG_CONFIG_HOME:-$HOME/.config}/lapsecam/ (a test's registry file's folder when moved).
    static std::string settingsFolder();
    // The program's choice of registry file (a profile's own), made once before anything reads
    // the registry; "" goes back to the default. A test's place still wins.
    static void setRegistryFile(std::string path);
    // The user's folder for sockets, locks and small state files, with a trailing "/":
    // $XDG_RUNTIME_DIR when absolute, else /run/user/UID when it is the user's own, else
    // $TMPDIR or /tmp followed by "lapsecam-UID/". Not made here.
    static std::string runtimeDirectory();
    // $TMPDIR or /tmp, always with a trailing "/".
    static std::string tempDirectory();

    static void setForTest(Overrides overrides);
    static const Overrides& overrides();
};

} // namespace win
