// SPDX-License-Identifier: GPL-2.0-or-later
// What the recording schedule costs: a frame tick asks whether its moment is recorded, and a
// paused run looks for the next change at each tick. Run by hand; the figures go to
// docs/PERFORMANCE.md.
#include "station/RecordingSchedule.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace {

RecordingSchedule Week()
{
    // A zone with summer time, read from the disk once, as the program does.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    RecordingSchedule week;
    for (int day = 0; day < 5; ++day)
        week.SetDay(day, {{420, 720}, {780, 1140}});
    week.SetDay(4, {{420, 720}, {780, 1140}, {1320, 120}});
    week.SetDay(5, {{540, 720}});
    return week;
}

void BM_ScheduleRecords(benchmark::State& state)
{
    const RecordingSchedule week = Week();
    auto frame = win::Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(week.Records(frame));
        frame += std::chrono::milliseconds(40);
    }
}
BENCHMARK(BM_ScheduleRecords);

void BM_ScheduleNextChange(benchmark::State& state)
{
    const RecordingSchedule week = Week();
    auto frame = win::Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(week.NextChange(frame));
        frame += std::chrono::seconds(37);
    }
}
BENCHMARK(BM_ScheduleNextChange);

} // namespace

BENCHMARK_MAIN();
