// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a running copy of the program tells about itself in its state file, which
// `lapsecam status` reads: recording or not and why, the file, the frames of this hour, the last
// frame written and the last failure. Times are kept twice: on the boot clock (CLOCK_BOOTTIME,
// the same in every process and never stepped), to tell how old they are, and on the wall
// clock, to show them.

#include <cstdint>
#include <optional>
#include <string>

struct StationState
{
    std::int64_t Pid = 0;
    std::string Profile; // "" for none
    bool Recording = false;
    bool Paused = false; // recording, but the schedule takes no frame now (Reason says until when)
    // Stopped: why. Recording: the cause the picture's banner shows, "" while frames reach the
    // file.
    std::string Reason;
    std::string File;
    std::string Folder;
    std::int64_t IntervalMs = 0;
    std::int64_t FramesThisHour = 0;
    std::int64_t RunStartBootMs = 0;  // 0: not recording
    std::int64_t LastFrameBootMs = 0; // 0: none written by this run of the program
    std::int64_t LastFrameWallMs = 0;
    std::string LastFailure; // "" for none since the program started
    std::int64_t LastFailureWallMs = 0;
    std::int64_t WrittenBootMs = 0; // when the program wrote this state
};

// Milliseconds of the boot clock and of the wall clock (since the epoch).
std::int64_t BootClockMs();
std::int64_t WallClockMs();

// As the state file holds it: "key=value" lines, a value's newlines and backslashes escaped.
std::string StationStateText(const StationState& state);
// Nothing when text is not a state file (a version without "pid=", say).
std::optional<StationState> ParseStationState(const std::string& text);

// The window's state rewrite period, which a reader allows on top of the intervals it counts.
constexpr std::int64_t StateRewriteMs = 1000;

// Whether frames reach the file: recording and not paused, and a frame (or, before the first, the
// Start) within three intervals of nowBootMs, plus slackMs for the time a reader's state may be
// old.
bool FramesKeepComing(const StationState& state, std::int64_t nowBootMs, std::int64_t slackMs,
                      bool countStart);
