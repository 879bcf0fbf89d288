// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a frame belongs in the file of a clock hour: its own hour, then the roll-over's grace.
#include "station/FileHour.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>

namespace {

// A moment given in UTC, so that the hour summer time repeats can be told apart.
win::Clock::time_point utc(const char* text)
{
    std::tm tm{};
    if (strptime(text, "%Y-%m-%d %H:%M:%S", &tm) == nullptr)
        ADD_FAILURE() << "bad time " << text;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

class ZoneScope
{
public:
    explicit ZoneScope(const char* tz)
    {
        if (const char* previous = std::getenv("TZ"))
            m_previous = previous;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_previous.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_previous.c_str(), 1);
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::string m_previous;
};

struct HoldsCase
{
    const char* name;
    int year, month, day, hour; // the file's, local time in Europe/Berlin
    const char* frameUtc;
    bool holds;
};

void PrintTo(const HoldsCase& c, std::ostream* os)
{
    *os << c.name << ": frame at " << c.frameUtc << " UTC";
}

class FileHourTest : public ::testing::TestWithParam<HoldsCase>
{
};

TEST_P(FileHourTest, HoldsTheFramesOfItsHourAndOfTheRollOversGrace)
{
    const ZoneScope zone("Europe/Berlin");
    const HoldsCase& c = GetParam();
    const FileHour hour(c.year, c.month, c.day, c.hour);
    EXPECT_EQ(hour.Holds(utc(c.frameUtc)), c.holds);
}

INSTANTIATE_TEST_SUITE_P(
    Berlin, FileHourTest,
    ::testing::Values(
        // 10:00 to 11:01:03 local (CET, UTC+1) on 5 March 2024.
        HoldsCase{"BeforeTheHour", 2024, 3, 5, 10, "2024-03-05 08:59:59", false},
        HoldsCase{"FirstSecond", 2024, 3, 5, 10, "2024-03-05 09:00:00", true},
        HoldsCase{"LastSecond", 2024, 3, 5, 10, "2024-03-05 09:59:59", true},
        HoldsCase{"Grace", 2024, 3, 5, 10, "2024-03-05 10:01:02", true},
        HoldsCase{"AfterTheGrace", 2024, 3, 5, 10, "2024-03-05 10:01:03", false},
        HoldsCase{"NextDay", 2024, 3, 5, 10, "2024-03-06 09:30:00", false},
        // Summer time ends at 03:00 CEST: the hour 02 runs twice, one file for both.
        HoldsCase{"TheFirst02", 2024, 10, 27, 2, "2024-10-27 00:30:00", true},
        HoldsCase{"TheSecond02", 2024, 10, 27, 2, "2024-10-27 01:30:00", true},
        HoldsCase{"Before02", 2024, 10, 27, 2, "2024-10-26 23:59:59", false},
        // Summer time begins at 02:00 CET: the 01 file's grace runs into 03:00 CEST.
        HoldsCase{"Grace", 2024, 3, 31, 1, "2024-03-31 01:01:02", true},
        HoldsCase{"AfterTheGrace", 2024, 3, 31, 1, "2024-03-31 01:01:03", false}),
    [](const ::testing::TestParamInfo<HoldsCase>& info) {
        return std::string(info.param.name) + "_" + std::to_string(info.index);
    });

TEST(FileHourDefaultTest, HoldsNothing)
{
    EXPECT_FALSE(FileHour().Holds(win::Clock::now()));
}

} // namespace
