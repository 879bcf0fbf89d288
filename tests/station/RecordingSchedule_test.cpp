// SPDX-License-Identifier: GPL-2.0-or-later
// The recording schedule on its own: the days' texts, the moments it records, and its next
// change across midnight, the week's end and the changes of summer time.
#include "station/RecordingSchedule.h"

#include "support/vcl/LocalZone.h"
#include "support/vcl/SimulatedClock.h"

#include <gmock/gmock.h>

#include <ctime>

using testing_support::LocalZone;
using testing_support::SimulatedClock;
using Span = RecordingSchedule::Span;

namespace {

struct ParseCase
{
    const char* text;
    std::vector<Span> spans; // when it reads
    const char* problem;     // a part of the reason when it does not; nullptr when it reads
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ParseDayTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseDayTest, ReadsSpansOrSaysWhichOneIsWrong)
{
    const ParseCase& c = GetParam();
    std::vector<Span> spans{{1, 2}};
    const std::optional<std::string> problem = RecordingSchedule::ParseDay(c.text, spans);
    if (c.problem == nullptr) {
        ASSERT_FALSE(problem) << *problem;
        EXPECT_EQ(spans, c.spans);
        // What it writes back reads the same.
        std::vector<Span> again;
        EXPECT_FALSE(RecordingSchedule::ParseDay(RecordingSchedule::DayText(spans), again));
        EXPECT_EQ(again, spans);
    } else {
        ASSERT_TRUE(problem);
        EXPECT_THAT(*problem, ::testing::HasSubstr(c.problem));
        EXPECT_EQ(spans, (std::vector<Span>{{1, 2}}))
            << "a text that does not read changes nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDayTest,
    ::testing::Values(ParseCase{"", {}, nullptr}, ParseCase{"   ", {}, nullptr},
                      ParseCase{"07:00-19:00", {{420, 1140}}, nullptr},
                      ParseCase{"07:00-19:00, 22:00-06:00", {{420, 1140}, {1320, 360}}, nullptr},
                      ParseCase{"07:00-12:00 13:00-18:30", {{420, 720}, {780, 1110}}, nullptr},
                      ParseCase{"00:00-24:00", {{0, 1440}}, nullptr},
                      ParseCase{"07:00\xE2\x80\x93"
                                "19:00",
                                {{420, 1140}},
                                nullptr}, // the en dash of the documentation
                      ParseCase{"7:00-19:00", {}, "\"7:00-19:00\" is no span"},
                      ParseCase{"07:00-25:00", {}, "\"07:00-25:00\" is no span"},
                      ParseCase{"07:60-19:00", {}, "no span"},
                      ParseCase{"24:00-06:00", {}, "no span"},
                      ParseCase{"24:30-06:00", {}, "no span"}, ParseCase{"07:00", {}, "no span"},
                      ParseCase{"07:00-19:00, x", {}, "\"x\" is no span"},
                      ParseCase{"07:00-07:00", {}, "starts where it ends"},
                      ParseCase{"07:00-19:00-20:00", {}, "no span"}));

// The schedule of the tests: weekdays 07:00-19:00, Friday on past midnight to 02:00, Saturday
// 09:00-12:00, Sunday not at all.
RecordingSchedule Week()
{
    RecordingSchedule week;
    for (int day = 0; day < 4; ++day)
        week.SetDay(day, {{420, 1140}});
    week.SetDay(4, {{420, 1140}, {1320, 120}});
    week.SetDay(5, {{540, 720}});
    return week;
}

win::Clock::time_point At(const char* local)
{
    return SimulatedClock::parseLocal(local);
}

struct MomentCase
{
    const char* at; // 2024-03-04 is a Monday
    bool records;
    const char* next; // the next change
};

void PrintTo(const MomentCase& c, std::ostream* os)
{
    *os << c.at;
}

class ScheduleMomentTest : public ::testing::TestWithParam<MomentCase>
{
protected:
    LocalZone zone{"UTC"};
};

TEST_P(ScheduleMomentTest, RecordsWithinItsSpansAndKnowsTheNextChange)
{
    const MomentCase& c = GetParam();
    const RecordingSchedule week = Week();
    EXPECT_EQ(week.Records(At(c.at)), c.records);
    const std::optional<win::Clock::time_point> next = week.NextChange(At(c.at));
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, At(c.next));
}

INSTANTIATE_TEST_SUITE_P(
    Week, ScheduleMomentTest,
    ::testing::Values(MomentCase{"2024-03-04 06:59:59", false, "2024-03-04 07:00:00"},
                      MomentCase{"2024-03-04 07:00:00", true, "2024-03-04 19:00:00"},
                      MomentCase{"2024-03-04 18:59:59", true, "2024-03-04 19:00:00"},
                      MomentCase{"2024-03-04 19:00:00", false, "2024-03-05 07:00:00"},
                      MomentCase{"2024-03-08 21:59:00", false, "2024-03-08 22:00:00"},
                      MomentCase{"2024-03-08 23:30:00", true, "2024-03-09 02:00:00"},
                      // Saturday past midnight belongs to Friday's span.
                      MomentCase{"2024-03-09 01:59:59", true, "2024-03-09 02:00:00"},
                      MomentCase{"2024-03-09 02:00:00", false, "2024-03-09 09:00:00"},
                      MomentCase{"2024-03-09 12:00:00", false, "2024-03-11 07:00:00"},
                      // Sunday, a day without a span, then Monday.
                      MomentCase{"2024-03-10 12:00:00", false, "2024-03-11 07:00:00"}));

TEST(RecordingScheduleTest, SundaysSpanPastMidnightRunsIntoMonday)
{
    LocalZone zone("UTC");
    RecordingSchedule schedule;
    schedule.SetDay(6, {{1380, 60}}); // Sunday 23:00-01:00
    EXPECT_TRUE(schedule.Records(At("2024-03-11 00:30:00")));
    EXPECT_FALSE(schedule.Records(At("2024-03-11 01:00:00")));
    EXPECT_FALSE(schedule.Records(At("2024-03-10 00:30:00"))) << "not Saturday's night";
}

TEST(RecordingScheduleTest, ChangesNeverWhenEveryDayIsWholeOrEmpty)
{
    LocalZone zone("UTC");
    RecordingSchedule empty;
    EXPECT_FALSE(empty.Records(At("2024-03-04 12:00:00")));
    EXPECT_FALSE(empty.NextChange(At("2024-03-04 12:00:00")));
    EXPECT_FALSE(empty.RecordsEver());
    RecordingSchedule always;
    for (int day = 0; day < RecordingSchedule::Days; ++day)
        always.SetDay(day, {{0, 1440}});
    EXPECT_TRUE(always.Records(At("2024-03-04 23:59:59")));
    EXPECT_FALSE(always.NextChange(At("2024-03-04 12:00:00")));
}

struct SummerTimeCase
{
    const char* name;
    const char* from;      // local, Europe/Berlin
    Span span;             // every day
    long long hoursToNext; // elapsed from from to the next change
    bool records;          // at the change
};

void PrintTo(const SummerTimeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SummerTimeTest : public ::testing::TestWithParam<SummerTimeCase>
{
protected:
    LocalZone zone{"Europe/Berlin"};
};

TEST_P(SummerTimeTest, TheChangeComesWhenTheLocalClockReadsIt)
{
    const SummerTimeCase& c = GetParam();
    RecordingSchedule schedule;
    for (int day = 0; day < RecordingSchedule::Days; ++day)
        schedule.SetDay(day, {c.span});
    const std::optional<win::Clock::time_point> next = schedule.NextChange(At(c.from));
    ASSERT_TRUE(next);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::minutes>(*next - At(c.from)).count(),
              c.hoursToNext * 60);
    EXPECT_EQ(schedule.Records(*next), c.records);
    EXPECT_NE(schedule.Records(*next - std::chrono::seconds(1)), c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Berlin, SummerTimeTest,
    ::testing::Values(
        // The night of 31 March 2024 has 7 hours from 22:00 to 06:00, that of 27 October 9.
        SummerTimeCase{"SpringNight", "2024-03-30 22:00:00", {1320, 360}, 7, false},
        SummerTimeCase{"AutumnNight", "2024-10-26 22:00:00", {1320, 360}, 9, false},
        // A span that starts in the hour the clock skips starts when the clock jumps past it.
        SummerTimeCase{"StartInTheSkippedHour", "2024-03-31 01:00:00", {150, 300}, 1, true}));

} // namespace
