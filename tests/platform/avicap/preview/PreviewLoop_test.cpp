// SPDX-License-Identifier: GPL-2.0-or-later
// The preview loop on its own: which frames it hands on, and how often it tells a failure.

#include "platform/avicap/preview/PreviewLoop.h"
#include "support/avicap/drivers/FakeFrameDriver.h"
#include "support/vcl/SimulatedClock.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace avicap {
namespace {

using testing::ElementsAre;
using testing_support::SimulatedClock;

// Hands out the frame a test puts in, as a camera would its newest.
class HandedFrameDriver : public FakeFrameDriver
{
public:
    std::shared_ptr<Frame> next;
    int asked = 0;

    Expected<std::shared_ptr<const Frame>> newestFrame() override
    {
        ++asked;
        return std::shared_ptr<const Frame>(next);
    }
};

std::shared_ptr<Frame> bgrFrame(std::uint64_t sequence, std::size_t bytes)
{
    auto frame = std::make_shared<Frame>();
    frame->width = 4;
    frame->height = 2;
    frame->pixelFormat = AV_PIX_FMT_BGR24;
    frame->data.assign(bytes, 0x80);
    frame->sequence = sequence;
    return frame;
}

std::shared_ptr<Frame> readable(std::uint64_t sequence)
{
    return bgrFrame(sequence, 4 * 2 * 3);
}

std::shared_ptr<Frame> cutShort(std::uint64_t sequence)
{
    return bgrFrame(sequence, 5);
}

class PreviewLoopTest : public testing::Test
{
protected:
    PreviewLoopTest() { loop.start(); }

    SimulatedClock clock{"2024-03-05 12:00:00"};
    HandedFrameDriver driver;
    std::vector<std::uint64_t> shown;
    std::vector<std::string> told;
    PreviewLoop loop{
        [] {},
        [this](const std::shared_ptr<const Frame>& frame) { shown.push_back(frame->sequence); },
        [this](const std::string& error) { told.push_back(error); }};
};

TEST_F(PreviewLoopTest, EachCauseOfFailureIsToldOnceUntilAFrameIsShownAgain)
{
    for (std::uint64_t sequence = 1; sequence <= 3; ++sequence) {
        driver.next = cutShort(sequence);
        loop.tick(driver, true);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(shown.empty());

    driver.next = readable(4);
    loop.tick(driver, true);
    driver.next = cutShort(5);
    loop.tick(driver, true);
    EXPECT_THAT(shown, ElementsAre(4u));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], told[0]);

    // A paint that failed counts as the same cause as the check's.
    loop.failed(told[0]);
    EXPECT_EQ(told.size(), 2u);
    loop.failed("Cannot decode the JPEG frame");
    EXPECT_EQ(told.size(), 3u);
}

TEST_F(PreviewLoopTest, AFrameShownIsNotShownAgainUnlessTheFormatChanged)
{
    driver.next = readable(7);
    loop.tick(driver, true);
    loop.tick(driver, true);
    EXPECT_THAT(shown, ElementsAre(7u));

    loop.forgetShown();
    loop.tick(driver, true);
    EXPECT_THAT(shown, ElementsAre(7u, 7u));
    EXPECT_TRUE(told.empty());
}

TEST_F(PreviewLoopTest, NobodyToSeeItOrNoNewFrameAnnouncedAsksTheDriverNothing)
{
    driver.next = readable(1);
    loop.tick(driver, false);
    EXPECT_EQ(driver.asked, 0);

    // Once the driver announces its frames, only an announced frame is asked for.
    loop.frameArrived();
    loop.tick(driver, true);
    loop.tick(driver, true);
    EXPECT_EQ(driver.asked, 1);
    driver.next = readable(2);
    loop.frameArrived();
    loop.tick(driver, true);
    EXPECT_EQ(driver.asked, 2);
    EXPECT_THAT(shown, ElementsAre(1u, 2u));

    loop.stop();
    loop.frameArrived();
    loop.tick(driver, true);
    EXPECT_EQ(driver.asked, 2);
}

TEST_F(PreviewLoopTest, NobodyToSeeItTheLoopLooksOnceASecondUntilSomebodyDoes)
{
    bool wanted = false;
    int rounds = 0;
    PreviewLoop* self = nullptr;
    PreviewLoop looking{
        [&] {
            ++rounds;
            self->tick(driver, wanted);
        },
        [this](const std::shared_ptr<const Frame>& frame) { shown.push_back(frame->sequence); },
        [](const std::string&) {}};
    self = &looking;
    driver.next = readable(1);
    ASSERT_TRUE(looking.setPeriod(5));
    looking.start();
    clock.advance(std::chrono::milliseconds(5));
    EXPECT_EQ(rounds, 1);
    EXPECT_TRUE(looking.idle());
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(rounds, 1);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(driver.asked, 0);

    // The next look finds somebody: back to the preview rate.
    wanted = true;
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(rounds, 3);
    EXPECT_FALSE(looking.idle());
    clock.advance(std::chrono::milliseconds(10));
    EXPECT_EQ(rounds, 5);
    EXPECT_THAT(shown, ElementsAre(1u));

    // Hidden again, then shown: woken, the loop does not wait for its next look.
    wanted = false;
    clock.advance(std::chrono::milliseconds(5));
    EXPECT_EQ(rounds, 6);
    wanted = true;
    driver.next = readable(2);
    looking.wake();
    clock.advance(std::chrono::milliseconds(5));
    EXPECT_EQ(rounds, 7);
    EXPECT_THAT(shown, ElementsAre(1u, 2u));

    // A rate set while idle is the rate it comes back to; a stopped loop is not woken.
    wanted = false;
    clock.advance(std::chrono::milliseconds(5));
    ASSERT_TRUE(looking.setPeriod(20));
    clock.advance(std::chrono::milliseconds(990));
    EXPECT_EQ(rounds, 8);
    looking.wake();
    clock.advance(std::chrono::milliseconds(19));
    EXPECT_EQ(rounds, 8);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(rounds, 9);
    looking.stop();
    looking.wake();
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(rounds, 9);
}

} // namespace
} // namespace avicap
