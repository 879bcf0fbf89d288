// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/StatusCommand.h"

#include "platform/win/services/FileLock.h"
#include "station/CommandLine.h"
#include "station/Profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// Answers the status sub-command from outside the running program, using its lock and its state
// file. RunStatusCommand gathers the facts: whether the lock is held, the parsed state and whether
// the folder can be written. JudgeStatus turns them into a text and an exit code without touching
// the system, so the order of its tests decides which condition wins. The exit codes in this help
// text are those of StatusExit and have to change with them.
const char* const StatusHelpText =
    "Usage: lapsecam status [--profile NAME]\n"
    "Prints the state of the copy of lapsecam that runs with the profile (or with none):\n"
    "recording or not and why, its file, the frames of this hour, the time of the last frame\n"
    "written and the last failure. Needs no display.\n"
    "\n"
    "Options:\n"
    "  -h, --help        Show this help and exit.\n"
    "  --profile <NAME>  The copy started with --profile NAME.\n"
    "\n"
    "Exit status:\n"
    "  0  recording: a frame was written within three intervals\n"
    "  1  stale: recording, but no frame for three intervals, or the program does not\n"
    "     answer (stopped by a signal, hung)\n"
    "  2  the command line was not understood\n"
    "  3  not running\n"
    "  4  running, but not recording (stopped, or paused by the schedule)\n"
    "  5  recording, no frame for three intervals, and the folder is missing or cannot be\n"
    "     written\n";

namespace {

std::string LocalTime(std::int64_t wallMs)
{
    // Whole seconds are enough here: the milliseconds are dropped.
    const std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64] = "";
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local);
    return text;
}

std::string Ago(std::int64_t milliseconds)
{
    char text[32] = "";
    // One decimal: 1234 ms reads as 1.2 s ago.
    std::snprintf(text, sizeof text, "%.1f s ago", static_cast<double>(milliseconds) / 1000.0);
    return text;
}

std::string Name(const StationState& state)
{
    return state.Profile.empty() ? std::string("lapsecam") : "lapsecam " + state.Profile;
}

std::string Details(const StationState& state, std::int64_t nowBootMs)
{
    std::ostringstream text;
    text << "Process:          " << state.Pid << '\n';
    if (!state.File.empty())
        text << "File:             " << state.File << '\n';
    text << "Folder:           " << state.Folder << '\n';
    if (state.IntervalMs > 0)
        text << "Interval:         " << state.IntervalMs << " ms\n";
    text << "Frames this hour: " << state.FramesThisHour << '\n';
    // The time shown comes from the wall clock but the age from the boot clock, so setting the
    // clock does not falsify the age.
    text << "Last frame:       "
         << (state.LastFrameBootMs > 0 ? LocalTime(state.LastFrameWallMs) + " (" +
                                             Ago(nowBootMs - state.LastFrameBootMs) + ")"
                                       : std::string("none since the program started"))
         << '\n';
    text << "Last failure:     "
         << (state.LastFailure.empty()
                 ? std::string("none since the program started")
                 : LocalTime(state.LastFailureWallMs) + ": " + state.LastFailure)
         << '\n';
    return text.str();
}

} // namespace

StatusVerdict JudgeStatus(const std::optional<StationState>& state, bool running,
                          std::int64_t nowBootMs, bool folderUsable)
{
    // The text carries no name, as there may be no state to take it from; RunStatusCommand puts
    // the profile's name before it.
    if (!running)
        return {StatusExit::NotRunning, "not running\n"};
    if (!state)
        return {StatusExit::Stale, "running, but its state cannot be read\n"};
    const std::string details = Details(*state, nowBootMs);
    const std::int64_t stateAge = nowBootMs - state->WrittenBootMs;
    // Comes before the state's own fields are judged, since a hung program's file still says what
    // was true when it was written. An age of 5000 ms passes, 5001 does not.
    if (stateAge > StateStaleMs)
        return {StatusExit::Stale, Name(*state) + ": not answering: its state was last written " +
                                       Ago(stateAge) + " (the process is stopped or hung)\n" +
                                       details};
    if (!state->Recording)
        return {StatusExit::Stopped, Name(*state) + ": stopped: " + state->Reason + "\n" + details};
    // Not a failure: nothing is to be recorded now.
    if (state->Paused)
        return {StatusExit::Stopped, Name(*state) + ": " + state->Reason + "\n" + details};
    // The start of the run is not counted, so a run that has yet to write its first frame is not
    // reported as recording. The slack covers the time since the state was last rewritten.
    if (FramesKeepComing(*state, nowBootMs, StateRewriteMs, false))
        return {StatusExit::Recording, Name(*state) + ": recording\n" + details};
    const std::string why =
        state->Reason.empty() ? "no frame was written within three intervals" : state->Reason;
    // The folder matters only once frames are overdue: while they arrive, the verdict is recording
    // whatever this test found.
    if (!folderUsable)
        return {StatusExit::FolderUnusable,
                Name(*state) + ": recording, but the folder cannot be used: " + why + "\n" +
                    details};
    return {StatusExit::Stale, Name(*state) + ": recording, but stale: " + why + "\n" + details};
}

int RunStatusCommand(const Profile& profile)
{
    const std::string path = profile.StatusFile();
    // The lock, not the file, tells whether a copy runs: a state file left behind by a process
    // that died is not even read.
    const bool running = win::FileLock::isHeld(profile.RunLockFile());
    std::optional<StationState> state;
    if (running) {
        std::ifstream file(path);
        std::stringstream text;
        // A file that cannot be opened leaves the text empty. That has no pid and parses to
        // nothing, so the verdict is that the state cannot be read.
        text << file.rdbuf();
        state = ParseStationState(text.str());
    }
    bool folderUsable = false;
    if (state) {
        struct stat info
        {
        };
        // Creating a file in a folder takes both write and search permission. They are tested for
        // the user who runs this command, which may differ from the one the recording runs as.
        folderUsable = ::stat(state->Folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                       ::access(state->Folder.c_str(), W_OK | X_OK) == 0;
    }
    const StatusVerdict verdict = JudgeStatus(state, running, BootClockMs(), folderUsable);
    std::string text = verdict.Text;
    // A profile called garden gives "lapsecam garden: not running"; without a profile the name is
    // just lapsecam.
    if (!running)
        text = (profile.Named() ? "lapsecam " + profile.Name() : std::string("lapsecam")) + ": " +
               text;
    std::fputs(text.c_str(), stdout);
    return static_cast<int>(verdict.Exit);
}
