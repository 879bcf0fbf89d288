// SPDX-License-Identifier: GPL-2.0-or-later
// What every frame tick pays to learn whether its frame still belongs in the open hour's file:
// two local-time conversions of the clock. Run by hand; the figure goes to docs/PERFORMANCE.md.
#include "station/FileHour.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace {

void BM_FileHourHolds(benchmark::State& state)
{
    // A zone with summer time, read from the disk once, as the program does.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const win::Clock::time_point start = win::Clock::now();
    const FileHour hour = FileHour::At(start);
    auto frame = start;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hour.Holds(frame));
        frame += std::chrono::milliseconds(40);
    }
}
BENCHMARK(BM_FileHourHolds);

} // namespace

BENCHMARK_MAIN();
