// SPDX-License-Identifier: GPL-2.0-or-later
// The date-and-time stamp: local time in the fixed form, drawn into the bottom-left corner only.
#include "platform/avicap/picture/FrameStamp.h"

#include "support/avicap/base/TestFrames.h"
#include "support/vcl/LocalZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace avicap;

namespace {

using testing_support::LocalZone;

std::chrono::system_clock::time_point utc(int year, int month, int day, int h, int m, int s)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return std::chrono::system_clock::from_time_t(timegm(&t));
}

} // namespace

TEST(FrameStamp, TextIsTheLocalDateAndTime)
{
    const auto time = utc(2024, 3, 31, 0, 59, 30);
    {
        LocalZone zone("UTC");
        EXPECT_EQ(FrameStamp::text(time), "2024-03-31 00:59:30");
    }
    {
        LocalZone zone("Europe/Berlin"); // the night summer time begins there
        EXPECT_EQ(FrameStamp::text(time), "2024-03-31 01:59:30");
        EXPECT_EQ(FrameStamp::text(time + std::chrono::minutes(1)), "2024-03-31 03:00:30");
    }
}

TEST(FrameStamp, DrawsOnlyIntoTheBottomLeftCornerAndChangesWithTheTime)
{
    for (auto [width, height] : {std::pair{160, 120}, std::pair{640, 480}, std::pair{1920, 1080}}) {
        const Frame original = testing_support::bgrFrame(width, height, 1);
        Frame stamped = original;
        FrameStamp stamp;
        const auto time = utc(2024, 3, 5, 7, 45, 10);
        stamp.draw(stamped.data.data(), width, height, width * 3, time);

        int changedTop = height, changedRight = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t at = (std::size_t(y) * width + x) * 3;
                if (std::memcmp(&stamped.data[at], &original.data[at], 3) != 0) {
                    changedTop = std::min(changedTop, y);
                    changedRight = std::max(changedRight, x);
                }
            }
        EXPECT_GT(changedTop, height * 3 / 4) << width << "x" << height;
        EXPECT_LT(changedRight, width * 3 / 4) << width << "x" << height;
        EXPECT_GT(changedRight, 0) << "nothing was drawn";

        Frame second = original;
        stamp.draw(second.data.data(), width, height, width * 3, time + std::chrono::seconds(1));
        EXPECT_NE(second.data, stamped.data);
    }
}
