// SPDX-License-Identifier: GPL-2.0-or-later
#include "export/ExportSelection.h"

#include <algorithm>
#include <cmath>

std::vector<ExportRun> RunsInRange(std::uint32_t file, const std::vector<std::int64_t>& times,
                                   std::int64_t fromMicros, std::int64_t toMicros)
{
    std::vector<ExportRun> runs;
    bool open = false; // the last run in runs is the one going on
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Frames outside the range still count in this test, so a clock set back between two
        // skipped frames also ends the run. With times 10, 20, 30, 15, 25 and the range [10, 30),
        // the result is positions 0 to 1 and positions 3 to 4.
        if (i > 0 && times[i] < times[i - 1])
            open = false;
        if (times[i] < fromMicros || times[i] >= toMicros)
            continue;
        if (!open) {
            runs.push_back({file, static_cast<std::uint32_t>(i), 0, times[i], times[i]});
            open = true;
        }
        runs.back().count++;
        runs.back().last = times[i];
    }
    return runs;
}

ExportSelection SelectFromRuns(std::vector<ExportRun> runs, std::uint32_t every)
{
    ExportSelection selection;
    selection.every = std::max<std::uint32_t>(every, 1);
    // Stable, so runs that start at the same time stay in the order the caller gave them.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const ExportRun& a, const ExportRun& b) { return a.start < b.start; });
    std::int64_t reached = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const ExportRun& run = runs[k];
        // With runs 0..100, 50..80 and 90..150, the second gives 50..80 and the third 90..100.
        // They merge into the one stretch 50..100, which also spans the gap between them.
        if (k > 0 && run.start <= reached) {
            const std::pair<std::int64_t, std::int64_t> twice{run.start,
                                                              std::min(reached, run.last)};
            selection.recordedTwice =
                selection.recordedTwice
                    ? std::pair{std::min(selection.recordedTwice->first, twice.first),
                                std::max(selection.recordedTwice->second, twice.second)}
                    : twice;
        }
        reached = k == 0 ? run.last : std::max(reached, run.last);
        // The first frame of the run kept is the next multiple of every.
        const std::size_t before = selection.inRange;
        // With every 3 and 4 frames before this run, skip is 2: the run's third frame is number 6
        // overall. The outer modulo turns a skip of 3 into 0 when the count before is already a
        // multiple.
        const std::size_t skip = (selection.every - before % selection.every) % selection.every;
        for (std::size_t i = skip; i < run.count; i += selection.every)
            selection.frames.push_back({run.file, run.first + static_cast<std::uint32_t>(i)});
        selection.inRange += run.count;
    }
    return selection;
}

std::uint32_t EveryForLength(std::size_t frames, std::chrono::milliseconds length, int fps)
{
    // 7200 frames for 10 seconds at 30 fps want 300 frames, so every 24th is kept.
    const double wanted = static_cast<double>(length.count()) / 1000.0 * std::max(fps, 1);
    if (wanted < 1 || frames == 0)
        return 1;
    const double every = std::round(static_cast<double>(frames) / wanted);
    // Clamped while still a double, because converting a value too large for the integer is
    // undefined.
    return static_cast<std::uint32_t>(std::clamp(every, 1.0, 4294967295.0));
}

std::vector<std::int64_t> CompleteFrameTimes(const std::vector<std::optional<std::int64_t>>& times,
                                             std::int64_t periodMicros, std::int64_t lastMicros)
{
    const std::size_t n = times.size();
    std::vector<std::int64_t> complete(n);
    const auto timed =
        std::find_if(times.begin(), times.end(), [](const auto& t) { return t.has_value(); });
    const auto first = static_cast<std::size_t>(timed - times.begin());
    auto steps = [&](std::size_t count) { return periodMicros * static_cast<std::int64_t>(count); };
    // When no frame has a time, first equals n: this loop fills the whole list back from
    // lastMicros, and the next one does not run. With period 10, the times none, none, 50, none,
    // 70 become 30, 40, 50, 60, 70.
    for (std::size_t i = 0; i < first; ++i)
        complete[i] = first < n ? *times[first] - steps(first - i) : lastMicros - steps(n - 1 - i);
    std::size_t before = first;
    for (std::size_t i = first; i < n; ++i) {
        if (times[i]) {
            complete[i] = *times[i];
            before = i;
        } else {
            complete[i] = *times[before] + steps(i - before);
        }
    }
    return complete;
}
