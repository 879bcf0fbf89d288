// SPDX-License-Identifier: GPL-2.0-or-later
// The running program's reports on itself: its state file rewritten every second on the I/O
// worker (mode 0600, gone with the program), one copy of a profile reporting at a time, and the
// service manager told READY once recording has started and WATCHDOG only while frames come
// or the reason they do not is shown.
#include "station/StatusReporter.h"

#include "platform/win/services/IoWorker.h"
#include "support/vcl/EventLogCapture.h"
#include "support/vcl/NotifyListener.h"
#include "support/vcl/ScopedPlaces.h"
#include "support/vcl/SimulatedClock.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing_support::readFile;

class StatusReporterTest : public testing::Test
{
protected:
    std::unique_ptr<StatusReporter> reporter(win::ServiceNotify notify = {})
    {
        return std::make_unique<StatusReporter>(profile, std::move(notify),
                                                [this] { return state; });
    }
    void tick()
    {
        clock.advance(1000ms);
        win::IoWorker::instance().drain();
    }
    std::optional<StationState> written() const
    {
        return ParseStationState(readFile(profile.StatusFile()));
    }
    // Recording, its last frame at now minus age.
    void recordingWithFrameAgo(std::int64_t ageMs)
    {
        state.Recording = true;
        state.Reason.clear(); // frames reach the file
        state.IntervalMs = 500;
        state.File = "/v/garage/20270101_06.AVI";
        state.RunStartBootMs = BootClockMs() - 60000;
        state.LastFrameBootMs = BootClockMs() - ageMs;
    }

    testing_support::ScopedPlaces places;
    testing_support::SimulatedClock clock{"2027-01-01 06:00:00"};
    testing_support::EventLogCapture log;
    testing_support::NotifyListener listener{places.root().path()};
    Profile profile{"garage"};
    StationState state;
};

TEST_F(StatusReporterTest, TheStateFileIsRewrittenEverySecondAndGoesWithTheProgram)
{
    state.Reason = "Start has not been pressed";
    auto running = reporter();
    running->Begin();
    win::IoWorker::instance().drain();
    std::optional<StationState> read = written();
    ASSERT_TRUE(read.has_value()) << readFile(profile.StatusFile());
    EXPECT_EQ(read->Pid, ::getpid());
    EXPECT_EQ(read->Profile, "garage");
    EXPECT_FALSE(read->Recording);
    EXPECT_EQ(read->Reason, "Start has not been pressed");
    EXPECT_NEAR(static_cast<double>(read->WrittenBootMs), static_cast<double>(BootClockMs()), 2000);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(profile.StatusFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(Profile::StateFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(win::FileLock::isHeld(profile.RunLockFile()));

    recordingWithFrameAgo(100);
    state.FramesThisHour = 5;
    tick();
    read = written();
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->Recording);
    EXPECT_EQ(read->FramesThisHour, 5);

    running.reset();
    EXPECT_EQ(readFile(profile.StatusFile()), "");
    EXPECT_FALSE(win::FileLock::isHeld(profile.RunLockFile()));
}

TEST_F(StatusReporterTest, ASecondCopyOfTheProfileLeavesTheFirstsStateAlone)
{
    auto first = reporter();
    first->Begin();
    win::IoWorker::instance().drain();
    state.Reason = "the second";
    auto second = reporter();
    second->Begin();
    tick();
    EXPECT_THAT(log.containing("No state for lapsecam status is reported: another copy of this "
                               "profile reports its state (lapsecam, process " +
                               std::to_string(::getpid()) + ", profile garage)"),
                testing::SizeIs(1)); // once, not every second
    // The second takes over when the first has gone.
    first.reset();
    tick();
    EXPECT_THAT(log.containing("The state for lapsecam status is reported again"),
                testing::SizeIs(1));
    ASSERT_TRUE(written().has_value());
    EXPECT_EQ(written()->Reason, "the second");
}

TEST_F(StatusReporterTest, TheManagerHearsReadyOnceAndWatchdogOnlyWhileFramesCome)
{
    auto notify = win::ServiceNotify::toSocket(listener.address(), 10s);
    ASSERT_TRUE(notify.ok());
    state.Reason = "Start has not been pressed";
    auto running = reporter(std::move(notify).value());
    running->Begin();
    // Stopped is not hung; systemd's start is not over before recording has.
    std::string heard = listener.drain();
    EXPECT_THAT(heard, Not(HasSubstr("READY=1")));
    EXPECT_THAT(heard, HasSubstr("STATUS=Stopped: Start has not been pressed\n"));
    EXPECT_THAT(heard, HasSubstr("WATCHDOG=1"));

    recordingWithFrameAgo(100);
    tick();
    heard = listener.drain();
    EXPECT_THAT(heard, HasSubstr("READY=1\n"));
    EXPECT_THAT(heard, HasSubstr("STATUS=Recording into /v/garage/20270101_06.AVI, 0 frames"));
    EXPECT_THAT(heard, HasSubstr("WATCHDOG=1"));
    tick();
    heard = listener.drain();
    EXPECT_THAT(heard, Not(HasSubstr("READY=1")));
    EXPECT_THAT(heard, HasSubstr("WATCHDOG=1"));

    // The frame loop hangs: frames stop with no reason shown.
    recordingWithFrameAgo(1600);
    tick();
    tick();
    EXPECT_THAT(listener.drain(), Not(HasSubstr("WATCHDOG=1")));
    EXPECT_THAT(log.containing("the service manager's watchdog is no longer told the program is "
                               "alive"),
                testing::SizeIs(1));

    // A reason on the picture: restarting would not help, the watchdog hears from us again.
    state.Reason = "no camera is open";
    tick();
    heard = listener.drain();
    EXPECT_THAT(heard, HasSubstr("WATCHDOG=1"));
    EXPECT_THAT(heard, HasSubstr("STATUS=Not recording: no camera is open"));

    // Paused by the schedule: no frames, and nothing wrong.
    state.Reason = "Paused by the schedule until 07:00";
    state.Paused = true;
    tick();
    heard = listener.drain();
    EXPECT_THAT(heard, HasSubstr("WATCHDOG=1"));
    EXPECT_THAT(heard, HasSubstr("STATUS=Paused by the schedule until 07:00\n"));

    running->Ending();
    EXPECT_EQ(listener.drain(), "STOPPING=1");
    tick();
    EXPECT_THAT(listener.drain(), IsEmpty());
}

TEST_F(StatusReporterTest, NoWatchdogAskedNoWatchdogSent)
{
    auto notify = win::ServiceNotify::toSocket(listener.address(), {});
    ASSERT_TRUE(notify.ok());
    recordingWithFrameAgo(100);
    auto running = reporter(std::move(notify).value());
    running->Begin();
    const std::string heard = listener.drain();
    EXPECT_THAT(heard, HasSubstr("READY=1"));
    EXPECT_THAT(heard, Not(HasSubstr("WATCHDOG")));
}

} // namespace
