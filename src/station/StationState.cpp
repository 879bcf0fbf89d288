// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/StationState.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <sstream>
#include <vector>

namespace {

// Turns a station's state into lines of text and back, and judges from its times whether frames
// still arrive. Texts pass through Escaped on the way out and Unescaped on the way in, so that a
// value with line breaks stays on one line. The writer and the parser name each key separately, so
// a new field has to be added to both. The two clocks supply the times, and ages are reckoned on
// the boot clock alone.
std::string Escaped(const std::string& value)
{
    std::string text;
    for (const char c : value) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    return text;
}

std::string Unescaped(const std::string& text)
{
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            value += text[i];
            continue;
        }
        const char next = text[++i];
        // Taking the pair in one step keeps an escaped backslash apart from the letter after it:
        // C:\\new gives C:\new, not a line break after the colon. An unknown escape gives its
        // second character.
        value += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return value;
}

bool Number(const std::string& text, std::int64_t& number)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text has to be the number: an empty text, 12x and a value beyond 64 bits all fail.
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::int64_t BootClockMs()
{
    // This clock also counts the time the machine is suspended, so a frame written before a
    // suspend is older by that time afterwards.
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::int64_t WallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string StationStateText(const StationState& state)
{
    std::ostringstream text;
    text << "pid=" << state.Pid << '\n'
         << "profile=" << Escaped(state.Profile) << '\n'
         << "recording=" << (state.Recording ? 1 : 0) << '\n'
         << "paused=" << (state.Paused ? 1 : 0) << '\n'
         << "reason=" << Escaped(state.Reason) << '\n'
         << "file=" << Escaped(state.File) << '\n'
         << "folder=" << Escaped(state.Folder) << '\n'
         << "interval_ms=" << state.IntervalMs << '\n'
         << "frames_this_hour=" << state.FramesThisHour << '\n'
         << "run_start_boot_ms=" << state.RunStartBootMs << '\n'
         << "last_frame_boot_ms=" << state.LastFrameBootMs << '\n'
         << "last_frame_wall_ms=" << state.LastFrameWallMs << '\n'
         << "last_failure=" << Escaped(state.LastFailure) << '\n'
         << "last_failure_wall_ms=" << state.LastFailureWallMs << '\n'
         << "written_boot_ms=" << state.WrittenBootMs << '\n';
    return text.str();
}

std::optional<StationState> ParseStationState(const std::string& text)
{
    StationState state;
    bool sawPid = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        // The line is split at its first equals sign, so a path or a reason may contain more of
        // them.
        const std::string value = Unescaped(line.substr(equals + 1));
        const std::pair<const char*, std::int64_t*> numbers[] = {
            {"pid", &state.Pid},
            {"interval_ms", &state.IntervalMs},
            {"frames_this_hour", &state.FramesThisHour},
            {"run_start_boot_ms", &state.RunStartBootMs},
            {"last_frame_boot_ms", &state.LastFrameBootMs},
            {"last_frame_wall_ms", &state.LastFrameWallMs},
            {"last_failure_wall_ms", &state.LastFailureWallMs},
            {"written_boot_ms", &state.WrittenBootMs},
        };
        bool numeric = false;
        for (const auto& [name, field] : numbers) {
            if (key != name)
                continue;
            numeric = true;
            // A malformed number rejects the whole text, while an unknown key is skipped and a
            // missing one leaves its field's default.
            if (!Number(value, *field))
                return std::nullopt;
            // The field's address tells whether this was the pid, the one key the text must have.
            sawPid = sawPid || field == &state.Pid;
        }
        if (numeric)
            continue;
        if (key == "recording")
            state.Recording = value == "1";
        else if (key == "paused")
            state.Paused = value == "1";
        else if (key == "profile")
            state.Profile = value;
        else if (key == "reason")
            state.Reason = value;
        else if (key == "file")
            state.File = value;
        else if (key == "folder")
            state.Folder = value;
        else if (key == "last_failure")
            state.LastFailure = value;
    }
    if (!sawPid)
        return std::nullopt;
    return state;
}

bool FramesKeepComing(const StationState& state, std::int64_t nowBootMs, std::int64_t slackMs,
                      bool countStart)
{
    // Without a positive interval there is no measure for how late a frame is.
    if (!state.Recording || state.Paused || state.IntervalMs <= 0)
        return false;
    // With countStart the later of the two counts: a last frame at 50000 from an earlier run and a
    // Start at 90000 give 90000, so a new run gets its full three intervals for its first frame.
    const std::int64_t since =
        countStart ? std::max(state.LastFrameBootMs, state.RunStartBootMs) : state.LastFrameBootMs;
    if (since <= 0)
        return false;
    // An interval of 2000 and a slack of 1000 allow an age of 7000 ms; at 7001 frames no longer
    // keep coming.
    return nowBootMs - since <= 3 * state.IntervalMs + slackMs;
}
