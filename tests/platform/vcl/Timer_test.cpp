// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Timer.h"

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Exception.h"
#include "support/vcl/ScriptedDialogs.h"
#include "support/vcl/SimulatedClock.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using testing_support::ScriptedDialogs;
using testing_support::SimulatedClock;

namespace {

// Runs timers against a simulated clock, so hours pass without waiting. Each test creates the
// clock first, then the timers, and moves time with advance, which calls the handlers that fall
// due on the way. Handlers count their calls or log the time they see, and the counts are compared
// with elapsed time divided by the interval. Two tests add scripted dialogs to see how timers and
// message boxes affect each other, and the last ones check the clock itself.
TEST(TimerTest, FiresEveryIntervalOnceEnabled)
{
    SimulatedClock clock("2024-03-05 07:45:10");
    vcl::TTimer timer(nullptr);
    timer.SetEnabled(false);
    int ticks = 0;
    timer.OnTimer = [&](vcl::TObject*) { ++ticks; };
    // Setting an interval on a disabled timer must not start it. Once it is enabled, 2000 ms at
    // 500 ms each give the four ticks.
    timer.SetInterval(500);
    clock.advance(2000ms);
    EXPECT_EQ(ticks, 0);
    timer.SetEnabled(true);
    clock.advance(2000ms);
    EXPECT_EQ(ticks, 4);
}

TEST(TimerTest, IntervalZeroNeverFires)
{
    SimulatedClock clock("2024-03-05 07:45:10");
    vcl::TTimer timer(nullptr);
    int ticks = 0;
    timer.OnTimer = [&](vcl::TObject*) { ++ticks; };
    // Zero means the timer is off, not that it is due all the time; the latter would keep advance
    // from ever finishing.
    timer.SetInterval(0);
    clock.advance(std::chrono::hours(24));
    EXPECT_EQ(ticks, 0);
}

TEST(TimerTest, EnablingAgainRestartsTheCount)
{
    SimulatedClock clock("2024-03-05 07:45:10");
    vcl::TTimer timer(nullptr);
    int ticks = 0;
    timer.OnTimer = [&](vcl::TObject*) { ++ticks; };
    timer.SetInterval(1000);
    clock.advance(900ms);
    timer.SetEnabled(false);
    // Counting starts afresh here: 1800 ms have passed in total after the next advance, but only
    // 900 since this call. The tick comes with the further 100 ms.
    timer.SetEnabled(true);
    clock.advance(900ms);
    EXPECT_EQ(ticks, 0);
    clock.advance(100ms);
    EXPECT_EQ(ticks, 1);
}

TEST(TimerTest, TimersDueOnTheWayFireInOrderAtTheirTimes)
{
    SimulatedClock clock("2024-03-05 07:45:10");
    vcl::TTimer fast(nullptr), slow(nullptr);
    std::vector<std::pair<std::string, long long>> log;
    const auto start = win::Clock::now();
    auto record = [&](std::string name) {
        // The name is copied because the parameter is gone once record returns; the log and the
        // start time live in the test and are used by reference.
        return [&, name](vcl::TObject*) {
            log.emplace_back(name, std::chrono::duration_cast<std::chrono::milliseconds>(
                                       win::Clock::now() - start)
                                       .count());
        };
    };
    fast.OnTimer = record("fast");
    slow.OnTimer = record("slow");
    fast.SetInterval(300);
    slow.SetInterval(700);
    // A single advance covers four due times. Each handler must see the clock at its own moment,
    // 300, 600, 700 and 900, and not at the final 1000.
    clock.advance(1000ms);
    EXPECT_THAT(log, testing::ElementsAre(std::pair<std::string, long long>{"fast", 300},
                                          std::pair<std::string, long long>{"fast", 600},
                                          std::pair<std::string, long long>{"slow", 700},
                                          std::pair<std::string, long long>{"fast", 900}));
}

TEST(TimerTest, ThrowingHandlerShowsTheErrorAndTheTimerGoesOn)
{
    SimulatedClock clock("2024-03-05 07:45:10");
    ScriptedDialogs dialogs;
    vcl::TTimer timer(nullptr);
    int ticks = 0;
    timer.OnTimer = [&](vcl::TObject*) {
        ++ticks;
        throw vcl::Exception("Driver not Open");
    };
    timer.SetInterval(100);
    clock.advance(300ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(timer.Enabled());
    // Asserted, not just expected, because the lines below index into the list. Each of the three
    // ticks shows its own message box, with a full stop added to the exception's text.
    ASSERT_EQ(dialogs.shown().size(), 3u);
    EXPECT_EQ(dialogs.shown()[0].text, "Driver not Open.");
    EXPECT_EQ(dialogs.shown()[0].title, "Video Capture");
    EXPECT_EQ(dialogs.shown()[0].icon, vcl::TMsgDlgType::mtError);
}

TEST(TimerTest, TimersFireInsideANestedModalLoop)
{
    SimulatedClock clock("2024-03-05 07:45:10");
    ScriptedDialogs dialogs;
    vcl::TTimer timer(nullptr);
    int ticks = 0;
    timer.OnTimer = [&](vcl::TObject*) { ++ticks; };
    timer.SetInterval(100);
    // The user takes a second to answer; the timer goes on meanwhile.
    dialogs.answerWith([&](const vcl::ModalRequest&) {
        // Time moves while MessageDlg has not returned yet, so the ten ticks of 100 ms all happen
        // inside the dialog.
        clock.advance(1000ms);
        return vcl::mrYes;
    });
    EXPECT_EQ(vcl::MessageDlg("?", vcl::TMsgDlgType::mtWarning, vcl::mbYes | vcl::mbNo, 0),
              vcl::mrYes);
    EXPECT_EQ(ticks, 10);
}

TEST(ClockTest, SettingTheClockBackKeepsTheTimersElapsedTime)
{
    SimulatedClock clock("2024-03-05 07:45:10");
    vcl::TTimer timer(nullptr);
    int ticks = 0;
    timer.OnTimer = [&](vcl::TObject*) { ++ticks; };
    timer.SetInterval(60000);
    clock.advance(30s);
    // The clock stands at 07:45:40 after 30 s and is set back by one hour. The timer still needs
    // just the other 30 s, which end at 06:46:10 on the changed clock.
    clock.set("2024-03-05 06:45:40");
    clock.advance(29s);
    EXPECT_EQ(ticks, 0);
    clock.advance(1s);
    EXPECT_EQ(ticks, 1);
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(now.wHour, 6);
    EXPECT_EQ(now.wMinute, 46);
    EXPECT_EQ(now.wSecond, 10);
}

TEST(ClockTest, ElapsedTimeRunsOnlyAsTimePasses)
{
    SimulatedClock clock("2024-03-05 07:45:10");
    vcl::TTimer timer(nullptr); // a timer on the way splits the advance into steps
    // 100 ms hold 14 full intervals up to 98 ms and a rest of 2 ms. These steps have to add up to
    // exactly 100 ms.
    timer.SetInterval(7);
    const auto start = win::Clock::elapsedNow();
    clock.advance(100ms);
    EXPECT_EQ(win::Clock::elapsedNow() - start, 100ms);
    clock.set("2024-03-05 06:00:00"); // a clock set back by hand
    clock.advance(20ms);
    clock.set("2024-03-05 09:00:00"); // and forward
    // Only the 100 and 20 ms of advances count; neither of the two changes to the clock adds or
    // removes elapsed time.
    EXPECT_EQ(win::Clock::elapsedNow() - start, 120ms);
}

TEST(ClockTest, LocalTimeFollowsDaylightSavingTime)
{
    // 2024-03-31 01:59:59 CET; one second later it is 03:00:00 CEST.
    SimulatedClock clock("2024-03-31 01:59:59", "Europe/Berlin");
    clock.advance(1s);
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(now.wHour, 3);
    EXPECT_EQ(now.wMinute, 0);
    EXPECT_EQ(now.wDay, 31);
}

} // namespace
