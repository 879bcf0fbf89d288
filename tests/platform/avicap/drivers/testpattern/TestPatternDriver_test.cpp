// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in test pattern: always the same description and formats, frames made on demand at
// the chosen size that move with time, and frame notices only while connected.
#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "support/avicap/base/Succeeded.h"
#include "support/vcl/SimulatedClock.h"

#include <gtest/gtest.h>

#include <set>

using namespace avicap;
using testing_support::succeeded;
using testing_support::whyFailed;

TEST(TestPatternDriver, DescribesItselfAndOffersFiveSizesWithDialogsButNoOverlay)
{
    TestPatternDriver driver;
    EXPECT_EQ(driver.describe().name, "Test Pattern");
    EXPECT_EQ(driver.describe().version, "1.0");
    const DriverCaps caps = driver.capabilities();
    EXPECT_FALSE(caps.hasOverlay);
    EXPECT_TRUE(caps.hasFormatDialog);
    EXPECT_TRUE(caps.hasSourceDialog);
    std::vector<std::pair<int, int>> sizes;
    for (const VideoFormat& format : driver.formats())
        sizes.emplace_back(format.width, format.height);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{
                         {160, 120}, {320, 240}, {640, 480}, {1280, 720}, {1920, 1080}}));
    EXPECT_EQ(driver.format().width, 320);
    EXPECT_EQ(driver.format().height, 240);
}

TEST(TestPatternDriver, GivesNoFrameWhileNotConnected)
{
    TestPatternDriver driver;
    EXPECT_EQ(whyFailed(driver.newestFrame()), "The test pattern is not connected");
    ASSERT_TRUE(succeeded(driver.connect()));
    EXPECT_TRUE(succeeded(driver.newestFrame()));
    driver.disconnect();
    EXPECT_FALSE(driver.connected());
    EXPECT_FALSE(driver.newestFrame());
}

TEST(TestPatternDriver, FramesHaveTheChosenSizeAndMoveWithTime)
{
    testing_support::SimulatedClock clock("2024-03-05 07:45:10");
    TestPatternDriver driver;
    ASSERT_TRUE(succeeded(driver.connect()));
    for (const VideoFormat& format : driver.formats()) {
        ASSERT_TRUE(succeeded(driver.setFormat(format)));
        const auto first = driver.newestFrame().valueOr(nullptr);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->width, format.width);
        EXPECT_EQ(first->height, format.height);
        EXPECT_EQ(first->pixelFormat, AV_PIX_FMT_BGR24);
        EXPECT_EQ(first->data.size(), std::size_t(format.width) * format.height * 3);
        clock.advance(std::chrono::milliseconds(70));
        const auto later = driver.newestFrame().valueOr(nullptr);
        ASSERT_NE(later, nullptr);
        EXPECT_GE(later->sequence, first->sequence + 2); // 30 frames a second
        EXPECT_LE(later->sequence, first->sequence + 3);
        EXPECT_NE(later->data, first->data);
    }
}

TEST(TestPatternDriver, ShowsEightBarsInTheirOrderMovedLeftByTheFrame)
{
    // White, yellow, cyan, green, magenta, red, blue, black, as BGR.
    const std::uint8_t bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                     {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    TestPatternDriver driver;
    for (const auto& [width, height] : {std::pair{320, 240}, std::pair{1920, 1080}}) {
        for (const std::uint64_t sequence : {0u, 1u, 7u, 500u}) {
            SCOPED_TRACE(std::to_string(width) + " frame " + std::to_string(sequence));
            Frame frame;
            frame.width = width;
            frame.height = height;
            frame.sequence = sequence;
            driver.draw(frame);
            const int shift = static_cast<int>(sequence * (width / 160) % width);
            for (int bar = 0; bar < 8; ++bar) {
                // The middle of each bar, on the top row, which the text never covers.
                const int x = ((bar * width / 8 + width / 16 - shift) % width + width) % width;
                const std::uint8_t* pixel = &frame.data[static_cast<std::size_t>(x) * 3];
                EXPECT_EQ(pixel[0], bars[bar][0]) << "bar " << bar;
                EXPECT_EQ(pixel[1], bars[bar][1]) << "bar " << bar;
                EXPECT_EQ(pixel[2], bars[bar][2]) << "bar " << bar;
            }
        }
    }
}

TEST(TestPatternDriver, RefusesAFormatItDoesNotHave)
{
    TestPatternDriver driver;
    VideoFormat format = driver.format();
    format.width = 800;
    format.height = 600;
    EXPECT_EQ(whyFailed(driver.setFormat(format)),
              "The test pattern has no format 800x600 of that pixel format");
    EXPECT_EQ(driver.format().width, 320);
}

TEST(TestPatternDriver, MakesEachFrameWhenAskedAndWakesNobodyMeanwhile)
{
    testing_support::SimulatedClock clock("2024-03-05 07:45:10");
    TestPatternDriver driver;
    int notices = 0;
    driver.setFrameListener([&] { ++notices; });
    ASSERT_TRUE(succeeded(driver.connect()));
    const auto first = driver.newestFrame().valueOr(nullptr);
    ASSERT_NE(first, nullptr);
    // Within a thirtieth of a second the same frame; the next slot makes the next one.
    clock.advance(std::chrono::milliseconds(32));
    EXPECT_EQ(driver.newestFrame().valueOr(nullptr), first);
    clock.advance(std::chrono::milliseconds(2));
    const auto second = driver.newestFrame().valueOr(nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->sequence, first->sequence + 1);
    // A second with nobody asking: no timer of its own went off.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(driver.newestFrame().valueOr(nullptr)->sequence, first->sequence + 31);
}

TEST(TestPatternDriver, AFrameShowsTheClocksTimeEvenWhenTheClockJumps)
{
    // A week of simulated recording passes in seconds: each frame must carry the clock's time,
    // not that of an earlier frame made in the same real frame slot.
    testing_support::SimulatedClock clock("2024-03-05 07:45:10");
    TestPatternDriver driver;
    ASSERT_TRUE(succeeded(driver.connect()));
    const auto first = driver.newestFrame().valueOr(nullptr);
    clock.advance(std::chrono::minutes(1));
    const auto second = driver.newestFrame().valueOr(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->captured - first->captured, std::chrono::minutes(1));
    EXPECT_NE(first->data, second->data); // the time drawn in differs
}

TEST(TestPatternDriver, ReusedFramesShowTheWholePictureOfTheirTime)
{
    // A frame drawn over shows exactly what a new frame of the same sequence and time shows,
    // whether the bars moved by one frame, several or none, and whatever figures changed.
    testing_support::SimulatedClock clock("2024-03-05 07:45:10");
    for (const auto& [width, height] : {std::pair{160, 120}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(height);
        TestPatternDriver driver;
        VideoFormat format = driver.format();
        format.width = width;
        format.height = height;
        ASSERT_TRUE(succeeded(driver.setFormat(format)));
        ASSERT_TRUE(succeeded(driver.connect()));
        TestPatternDriver fresh;
        std::set<std::uint64_t> sequences;
        for (int i = 0; i < 12; ++i) {
            const auto newest = driver.newestFrame();
            ASSERT_TRUE(succeeded(newest));
            const std::shared_ptr<const Frame>& frame = *newest;
            sequences.insert(frame->sequence);
            Frame whole;
            whole.width = frame->width;
            whole.height = frame->height;
            whole.pixelFormat = frame->pixelFormat;
            whole.sequence = frame->sequence;
            whole.captured = frame->captured;
            fresh.draw(whole);
            EXPECT_TRUE(whole.data == frame->data)
                << "frame " << i << ", sequence " << frame->sequence;
            // Now one frame slot, now the same slot with the clock set on by hand, now a few slots;
            // once the clock is set on by an hour, a minute and a second, so every figure of the
            // time changes at once.
            if (i == 7)
                win::Clock::setSimulatedTime(win::Clock::now() + std::chrono::seconds(3661));
            else if (i % 3 == 1)
                win::Clock::setSimulatedTime(win::Clock::now() + std::chrono::milliseconds(40));
            else
                clock.advance(std::chrono::milliseconds(i % 3 == 0 ? 35 : 120));
        }
        EXPECT_GT(sequences.size(), 1u);
    }
}
