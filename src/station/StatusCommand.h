// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// `lapsecam status [--profile NAME]`: reads the running copy's state file, prints it, and exits
// with a code a monitor can act on. Needs no display and never waits on the program, so that a
// hung program is reported as quickly as a healthy one.

#include "station/StationState.h"

#include <cstdint>
#include <optional>
#include <string>

class Profile;

// The exit codes of `lapsecam status`. 2 stays the code of a command line not understood.
enum class StatusExit : int {
    Recording = 0,      // a frame was written within three intervals
    Stale = 1,          // recording, but no frame for longer, or the program does not answer
    NotRunning = 3,     // no copy of the program runs with this profile
    Stopped = 4,        // running, not recording, or paused by the schedule
    FolderUnusable = 5, // recording, no frame for three intervals, and its folder is missing
                        // or cannot be written
};

struct StatusVerdict
{
    StatusExit Exit = StatusExit::NotRunning;
    std::string Text; // what status prints
};

// The state is older than this: the program has stopped running its loop (SIGSTOP, a hang).
constexpr std::int64_t StateStaleMs = 5000;

// The verdict on a state read from a running copy (running is whether its lock is held);
// folderUsable tells whether its folder is a folder it may write into.
StatusVerdict JudgeStatus(const std::optional<StationState>& state, bool running,
                          std::int64_t nowBootMs, bool folderUsable);

// Runs the sub-command for profile: prints the verdict and returns the exit code.
int RunStatusCommand(const Profile& profile);
