// SPDX-License-Identifier: GPL-2.0-or-later
// Which frames an export takes and in which order: the bounds of the range, gaps, runs after a
// clock set back, every Nth, the length's arithmetic and the times of files that keep none.
#include "export/ExportSelection.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t S = 1000000; // a second in microseconds

std::vector<TimelineFrame> frames(std::uint32_t file, std::int64_t start, std::int64_t step, int n,
                                  std::uint32_t firstPosition = 0)
{
    std::vector<TimelineFrame> f;
    for (int i = 0; i < n; ++i)
        f.push_back({file, firstPosition + static_cast<std::uint32_t>(i), start + step * i});
    return f;
}

std::vector<std::int64_t> timesOf(const ExportSelection& s)
{
    std::vector<std::int64_t> t;
    for (const TimelineFrame& f : s.frames)
        t.push_back(f.utcMicros);
    return t;
}

} // namespace

TEST(ExportSelection, TakesFromTheFirstBoundAndStopsBeforeTheSecond)
{
    const auto all = frames(0, 0, S, 10); // 0 s .. 9 s
    const ExportSelection s = SelectExportFrames(all, 2 * S, 5 * S, 1);
    EXPECT_EQ(timesOf(s), (std::vector<std::int64_t>{2 * S, 3 * S, 4 * S}));
    EXPECT_EQ(s.inRange, 3u);
    EXPECT_FALSE(s.recordedTwice);
    EXPECT_TRUE(SelectExportFrames(all, 10 * S, 20 * S, 1).frames.empty());
}

TEST(ExportSelection, GapsAndHoursAreJoinedInTimeOrderWhateverTheFilesOrder)
{
    // Hour 10 listed first; hour 9 with a Stop and Start gap and a camera lost for 10 minutes.
    std::vector<TimelineFrame> all = frames(1, 3600 * S, S, 3);
    for (const auto& f : frames(0, 0, S, 3))
        all.push_back(f);
    for (const auto& f : frames(0, 1000 * S, S, 2, 3))
        all.push_back(f);
    const ExportSelection s = SelectExportFrames(all, 0, 4000 * S, 1);
    EXPECT_EQ(timesOf(s), (std::vector<std::int64_t>{0, S, 2 * S, 1000 * S, 1001 * S, 3600 * S,
                                                     3601 * S, 3602 * S}));
    EXPECT_FALSE(s.recordedTwice);
}

TEST(ExportSelection, AClockSetBackMakesTwoRunsInOneFileEachKeptWhole)
{
    // Recorded 09:50 .. 09:59:59, then the clock set back to 09:40, recorded on in the file.
    std::vector<TimelineFrame> all = frames(0, 600 * S, 100 * S, 6);
    for (const auto& f : frames(0, 0, 100 * S, 8, 6))
        all.push_back(f);
    const ExportSelection s = SelectExportFrames(all, 0, 2000 * S, 1);
    // The run that starts earlier first, each in the order recorded: 0 .. 700, then 600 .. 1100.
    EXPECT_EQ(timesOf(s), (std::vector<std::int64_t>{0, 100 * S, 200 * S, 300 * S, 400 * S, 500 * S,
                                                     600 * S, 700 * S, 600 * S, 700 * S, 800 * S,
                                                     900 * S, 1000 * S, 1100 * S}));
    ASSERT_TRUE(s.recordedTwice);
    EXPECT_EQ(s.recordedTwice->first, 600 * S);
    EXPECT_EQ(s.recordedTwice->second, 700 * S);
}

TEST(ExportSelection, EveryNthKeepsTheFirstAndEachNthAfterIt)
{
    const auto all = frames(0, 0, S, 10);
    EXPECT_EQ(timesOf(SelectExportFrames(all, 0, 10 * S, 4)),
              (std::vector<std::int64_t>{0, 4 * S, 8 * S}));
    EXPECT_EQ(SelectExportFrames(all, 0, 10 * S, 4).inRange, 10u);
    EXPECT_EQ(SelectExportFrames(all, 0, 10 * S, 100).frames.size(), 1u);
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
