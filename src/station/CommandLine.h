// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's command line: what to do, and the options that change how the window starts.

#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

struct CommandLine
{
    // Status: the `status` sub-command, which reports on a running copy and needs no display.
    enum class Action { Run, Help, Version, Error, Status };
    Action action = Action::Run;
    bool start = false;                 // press Start once the window is up
    bool headless = false;              // Qt's offscreen platform, no display needed
    std::optional<std::int32_t> device; // in place of CAPTURE.INI's DefaultDeviceNumber
    std::string text;                   // what Help, Version and Error print
    std::string profile;                // --profile: a valid name, or "" for none

    // --on-file-done: in place of the settings' on-file-done command.
    std::optional<std::string> onFileDone;
};

// Exit code for a command line that cannot be understood.
constexpr int CommandLineErrorExit = 2;

// What `lapsecam status --help` prints: the sub-command and its exit codes.
extern const char* const StatusHelpText;

// Parses the arguments (the program's name first). Qt's own options such as -platform and
// -display are accepted and left for QApplication.
CommandLine ParseCommandLine(const QStringList& arguments);
