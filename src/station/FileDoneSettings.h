// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The on-file-done command of the settings file: key "<program key>\On file done" of the current
// user, with "Command" (the command's text) and "TimeoutSeconds" (how long it may run; 3600 when
// absent). --on-file-done on the command line takes the place of "Command".

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct FileDoneSettings
{
    std::string command; // "" for none
    std::chrono::milliseconds timeout{std::chrono::hours(1)};
    std::vector<std::string> problems; // what could not be used, each said to the user
};

FileDoneSettings ReadFileDoneSettings(const std::string& programKey,
                                      const std::optional<std::string>& commandLine);
