// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Which recorded frames an export takes, and in which order: those whose time lies in
// [from, to), a run of frames recorded in order kept together (a clock set back over an hour
// starts another run in the same file), runs in the order of their times; then every Nth.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct TimelineFrame
{
    std::uint32_t file = 0;     // of the export's list of files
    std::uint32_t position = 0; // in its file
    std::int64_t utcMicros = 0;
};

struct ExportSelection
{
    std::vector<TimelineFrame> frames; // to be written, in this order
    std::size_t inRange = 0;           // frames in [from, to) before every Nth was kept
    std::uint32_t every = 1;
    // A stretch of time that runs of frames cover twice (the clock set back): its bounds.
    std::optional<std::pair<std::int64_t, std::int64_t>> recordedTwice;
};

// frames: each file's frames in the order they were recorded. every: keep the 1st, the
// (every+1)th, ...
ExportSelection SelectExportFrames(const std::vector<TimelineFrame>& frames,
                                   std::int64_t fromMicros, std::int64_t toMicros,
                                   std::uint32_t every);

// N so that frames, keeping every Nth, last about length at fps.
std::uint32_t EveryForLength(std::size_t frames, std::chrono::milliseconds length, int fps);

// The times of a file's frames, those that have none put at period from the nearest frame before
// that has one (or the nearest after); in a file with none, the last frame at lastMicros.
std::vector<std::int64_t> CompleteFrameTimes(const std::vector<std::optional<std::int64_t>>& times,
                                             std::int64_t periodMicros, std::int64_t lastMicros);
