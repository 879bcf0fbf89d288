// SPDX-License-Identifier: GPL-2.0-or-later
#include "export/ExportSelection.h"

#include <algorithm>
#include <cmath>

namespace {

struct Run
{
    std::size_t first = 0; // in the frames in range
    std::size_t end = 0;
    std::int64_t start = 0, last = 0;
};

} // namespace

ExportSelection SelectExportFrames(const std::vector<TimelineFrame>& frames,
                                   std::int64_t fromMicros, std::int64_t toMicros,
                                   std::uint32_t every)
{
    ExportSelection selection;
    selection.every = std::max<std::uint32_t>(every, 1);
    // Runs over the whole file, so that a run cut by the range's bounds stays one.
    std::vector<TimelineFrame> inRange;
    std::vector<Run> runs;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const TimelineFrame& f = frames[i];
        const bool newRun =
            i == 0 || frames[i - 1].file != f.file || f.utcMicros < frames[i - 1].utcMicros;
        if (newRun && (runs.empty() || runs.back().end > runs.back().first))
            runs.push_back({inRange.size(), inRange.size(), 0, 0});
        else if (newRun)
            runs.back() = {inRange.size(), inRange.size(), 0, 0};
        if (f.utcMicros < fromMicros || f.utcMicros >= toMicros)
            continue;
        Run& run = runs.back();
        if (run.end == run.first)
            run.start = f.utcMicros;
        run.last = f.utcMicros;
        inRange.push_back(f);
        run.end = inRange.size();
    }
    if (!runs.empty() && runs.back().end == runs.back().first)
        runs.pop_back();
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Run& a, const Run& b) { return a.start < b.start; });
    std::int64_t reached = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        if (k > 0 && runs[k].start <= reached) {
            const std::int64_t twiceFrom = runs[k].start;
            const std::int64_t twiceTo = std::min(reached, runs[k].last);
            if (!selection.recordedTwice)
                selection.recordedTwice = {twiceFrom, twiceTo};
            else
                selection.recordedTwice = {std::min(selection.recordedTwice->first, twiceFrom),
                                           std::max(selection.recordedTwice->second, twiceTo)};
        }
        reached = k == 0 ? runs[k].last : std::max(reached, runs[k].last);
    }
    selection.inRange = inRange.size();
    std::size_t index = 0;
    for (const Run& run : runs)
        for (std::size_t i = run.first; i < run.end; ++i, ++index)
            if (index % selection.every == 0)
                selection.frames.push_back(inRange[i]);
    return selection;
}

std::uint32_t EveryForLength(std::size_t frames, std::chrono::milliseconds length, int fps)
{
    const double wanted = static_cast<double>(length.count()) / 1000.0 * std::max(fps, 1);
    if (wanted < 1 || frames == 0)
        return 1;
    const double every = std::round(static_cast<double>(frames) / wanted);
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
