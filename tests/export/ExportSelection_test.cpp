// SPDX-License-Identifier: GPL-2.0-or-later
// Which frames an export takes and in which order: the bounds of the range, gaps, runs after a
// clock set back, every Nth across runs, the length's arithmetic and the times of files that
// keep none.
#include "export/ExportSelection.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t S = 1000000; // a second in microseconds

std::vector<std::int64_t> times(std::int64_t start, std::int64_t step, int n)
{
    std::vector<std::int64_t> t;
    for (int i = 0; i < n; ++i)
        t.push_back(start + step * i);
    return t;
}

std::vector<std::int64_t> joined(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The files' frames in the range, every Nth of them.
ExportSelection select(const std::vector<std::vector<std::int64_t>>& files, std::int64_t from,
                       std::int64_t to, std::uint32_t every)
{
    std::vector<ExportRun> runs;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const auto found = RunsInRange(static_cast<std::uint32_t>(f), files[f], from, to);
        runs.insert(runs.end(), found.begin(), found.end());
    }
    return SelectFromRuns(runs, every);
}

std::vector<SelectedFrame> positions(std::uint32_t file, std::uint32_t first, std::uint32_t end,
                                     std::uint32_t step = 1)
{
    std::vector<SelectedFrame> p;
    for (std::uint32_t i = first; i < end; i += step)
        p.push_back({file, i});
    return p;
}

std::vector<SelectedFrame> operator+(std::vector<SelectedFrame> a,
                                     const std::vector<SelectedFrame>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

void PrintTo(const SelectedFrame& f, std::ostream* os)
{
    *os << f.file << ":" << f.position;
}

TEST(ExportSelection, TakesFromTheFirstBoundAndStopsBeforeTheSecond)
{
    const auto file = times(0, S, 10); // 0 s .. 9 s
    const ExportSelection s = select({file}, 2 * S, 5 * S, 1);
    EXPECT_EQ(s.frames, positions(0, 2, 5));
    EXPECT_EQ(s.inRange, 3u);
    EXPECT_FALSE(s.recordedTwice);
    EXPECT_TRUE(select({file}, 10 * S, 20 * S, 1).frames.empty());
}

TEST(ExportSelection, GapsAndHoursAreJoinedInTimeOrderWhateverTheFilesOrder)
{
    // File 0 is hour 10; file 1 hour 9 with a Stop and Start gap and a camera lost meanwhile.
    const auto ten = times(3600 * S, S, 3);
    const auto nine = joined(times(0, S, 3), times(1000 * S, S, 2));
    const ExportSelection s = select({ten, nine}, 0, 4000 * S, 1);
    EXPECT_EQ(s.frames, positions(1, 0, 5) + positions(0, 0, 3));
    EXPECT_FALSE(s.recordedTwice);
}

TEST(ExportSelection, AClockSetBackMakesTwoRunsInOneFileEachKeptWhole)
{
    // Recorded 600 s .. 1100 s, then the clock set back to 0 s and recorded on in the file.
    const auto file = joined(times(600 * S, 100 * S, 6), times(0, 100 * S, 8));
    const ExportSelection s = select({file}, 0, 2000 * S, 1);
    // The run that starts earlier first (positions 6 .. 13), each in the order recorded.
    EXPECT_EQ(s.frames, positions(0, 6, 14) + positions(0, 0, 6));
    ASSERT_TRUE(s.recordedTwice);
    EXPECT_EQ(s.recordedTwice->first, 600 * S);
    EXPECT_EQ(s.recordedTwice->second, 700 * S);
    // A range that cuts both runs: each begins at 700 s in it, so they come as recorded.
    EXPECT_EQ(select({file}, 650 * S, 2000 * S, 1).frames,
              positions(0, 1, 6) + positions(0, 13, 14));
}

TEST(ExportSelection, EveryNthCountsAcrossRunsAndFiles)
{
    const auto file = times(0, S, 10);
    EXPECT_EQ(select({file}, 0, 10 * S, 4).frames, positions(0, 0, 10, 4));
    EXPECT_EQ(select({file}, 0, 10 * S, 4).inRange, 10u);
    EXPECT_EQ(select({file}, 0, 10 * S, 100).frames.size(), 1u);
    // Two files of 5: the 1st, 4th, 7th and 10th frames of the ten.
    const ExportSelection s = select({times(0, S, 5), times(10 * S, S, 5)}, 0, 20 * S, 3);
    EXPECT_EQ(s.frames, (std::vector<SelectedFrame>{{0, 0}, {0, 3}, {1, 1}, {1, 4}}));
}

TEST(ExportSelection, LengthPicksEveryForTheWantedDuration)
{
    using std::chrono::milliseconds;
    // A day at 500 ms into two minutes at 30 frames a second: 172800 / 3600.
    EXPECT_EQ(EveryForLength(172800, milliseconds(120000), 30), 48u);
    EXPECT_EQ(EveryForLength(7200, milliseconds(60000), 30), 4u);
    // Fewer frames than the length wants: all of them.
    EXPECT_EQ(EveryForLength(100, milliseconds(120000), 30), 1u);
    EXPECT_EQ(EveryForLength(0, milliseconds(120000), 30), 1u);
    // Rounded to the nearest: 1000 frames into 10 s at 30: 3.33 -> 3.
    EXPECT_EQ(EveryForLength(1000, milliseconds(10000), 30), 3u);
}

TEST(CompleteFrameTimes, FramesWithoutTimesArePlacedAtThePeriodBesideThoseThatHaveOne)
{
    using T = std::optional<std::int64_t>;
    // A file of the earlier layout: the last frame at its last change.
    EXPECT_EQ(CompleteFrameTimes({T(), T(), T()}, 500000, 10 * S),
              (std::vector<std::int64_t>{9 * S, 9 * S + 500000, 10 * S}));
    // Recorded on into with times: the old frames lead up to the first time.
    EXPECT_EQ(CompleteFrameTimes({T(), T(), T(100 * S), T(200 * S), T()}, S, 0),
              (std::vector<std::int64_t>{98 * S, 99 * S, 100 * S, 200 * S, 201 * S}));
    EXPECT_TRUE(CompleteFrameTimes({}, S, 0).empty());
}
