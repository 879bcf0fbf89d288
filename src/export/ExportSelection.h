// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Which recorded frames an export takes, and in which order: those whose time lies in
// [from, to), a run of frames recorded in order kept together (a clock set back over an hour
// starts another run in the same file), runs in the order of their times; then every Nth. Only
// each run's bounds are kept, never a list of every frame, so a month takes no more memory than
// an hour.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The frames of one run that lie in the range: positions first .. first + count - 1 of a file,
// recorded in order, their times from start to last.
struct ExportRun
{
    std::uint32_t file = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::int64_t start = 0, last = 0;
};

struct SelectedFrame
{
    std::uint32_t file = 0;     // of the export's list of files
    std::uint32_t position = 0; // in its file
    bool operator==(const SelectedFrame&) const = default;
};

struct ExportSelection
{
    std::vector<SelectedFrame> frames; // to be written, in this order
    std::size_t inRange = 0;           // frames in [from, to) before every Nth was kept
    std::uint32_t every = 1;
    // A stretch of time that runs of frames cover twice (the clock set back): its bounds.
    std::optional<std::pair<std::int64_t, std::int64_t>> recordedTwice;
};

// The runs of one file's frames (their times in the order recorded) within [from, to): a time
// lower than the one before starts a run. Within a run the times only grow, so the frames of it
// in the range lie together.
std::vector<ExportRun> RunsInRange(std::uint32_t file, const std::vector<std::int64_t>& times,
                                   std::int64_t fromMicros, std::int64_t toMicros);

// The runs of every file in time order, every Nth frame of them: the first, the (every+1)th ...
ExportSelection SelectFromRuns(std::vector<ExportRun> runs, std::uint32_t every);

// N so that frames, keeping every Nth, last about length at fps.
std::uint32_t EveryForLength(std::size_t frames, std::chrono::milliseconds length, int fps);

// The times of a file's frames, those that have none put at period from the nearest frame before
// that has one (or the nearest after); in a file with none, the last frame at lastMicros.
std::vector<std::int64_t> CompleteFrameTimes(const std::vector<std::optional<std::int64_t>>& times,
                                             std::int64_t periodMicros, std::int64_t lastMicros);
