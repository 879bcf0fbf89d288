// SPDX-License-Identifier: GPL-2.0-or-later
// lapsecam status: the exit code and the text for each state a running copy can be in, and the
// sub-command against a real state file and lock.
#include "station/StatusCommand.h"

#include "platform/win/services/FileLock.h"
#include "platform/win/services/PrivateFolder.h"
#include "platform/win/services/ReplaceFile.h"
#include "station/Profile.h"
#include "support/vcl/ScopedPlaces.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace {

using testing::HasSubstr;

// A fixed boot time in milliseconds that the cases count back from, so the verdicts do not depend
// on the real clock.
constexpr std::int64_t Now = 100000;

// A healthy state: last frame 400 ms old, written 300 ms ago, run begun a minute ago. Cases change
// only the fields they are about, so a change here shifts many of them.
StationState recording()
{
    StationState state;
    state.Pid = 77;
    state.Profile = "garage";
    state.Recording = true;
    state.File = "/v/garage/20270101_06.AVI";
    state.Folder = "/v/garage/";
    state.IntervalMs = 500;
    state.FramesThisHour = 12;
    state.RunStartBootMs = Now - 60000;
    state.LastFrameBootMs = Now - 400;
    state.LastFrameWallMs = 1798761600000;
    state.WrittenBootMs = Now - 300;
    return state;
}

struct StatusCase
{
    const char* what;
    // Empty when no state could be read, which means one thing with a running copy and another
    // without.
    std::optional<StationState> state;
    bool running;
    bool folderUsable;
    StatusExit exit;
    const char* says;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StatusCase; failures then name the case instead of dumping its bytes.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.what;
}

class StatusVerdicts : public testing::TestWithParam<StatusCase>
{
};

TEST_P(StatusVerdicts, ExitCodeAndText)
{
    const StatusCase& c = GetParam();
    // The lock, the clock and the folder come in as plain values, so no file is needed here.
    const StatusVerdict verdict = JudgeStatus(c.state, c.running, Now, c.folderUsable);
    EXPECT_EQ(verdict.Exit, c.exit) << verdict.Text;
    EXPECT_THAT(verdict.Text, HasSubstr(c.says));
}

// Works on its own copy, so the caller's state is untouched. It takes a plain function pointer, so
// the lambdas cannot capture; they can still use Now, a constant at namespace scope.
StationState with(StationState state, void (*change)(StationState&))
{
    change(state);
    return state;
}

// The cases also fix which finding wins. No running copy outweighs a fresh state, a state not
// rewritten for 6 s outweighs Stopped, and fresh frames outweigh an unusable folder. The frame
// limit is three intervals of 500 ms plus a second, 2500 ms: a frame 2400 ms old still counts as
// recording, one 2600 ms old is stale.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusVerdicts,
    testing::Values(
        StatusCase{"recording", recording(), true, true, StatusExit::Recording,
                   "lapsecam garage: recording\nProcess:          77\n"
                   "File:             /v/garage/20270101_06.AVI\n"},
        // A frame older than three intervals, within the second the state may be old.
        StatusCase{"recording, state a second old",
                   with(recording(), [](StationState& s) { s.LastFrameBootMs = Now - 2400; }), true,
                   true, StatusExit::Recording, "recording"},
        StatusCase{"no copy runs", std::nullopt, false, true, StatusExit::NotRunning,
                   "not running"},
        StatusCase{"a state left by a copy killed", recording(), false, true,
                   StatusExit::NotRunning, "not running"},
        StatusCase{"running, state unreadable", std::nullopt, true, true, StatusExit::Stale,
                   "cannot be read"},
        StatusCase{"stopped",
                   with(recording(),
                        [](StationState& s) {
                            // The last frame is still only 400 ms old, but a recent frame does not
                            // make a stopped run count as recording.
                            s.Recording = false;
                            s.Reason = "Stop was pressed";
                        }),
                   true, true, StatusExit::Stopped, "stopped: Stop was pressed"},
        StatusCase{"no frame for longer",
                   with(recording(), [](StationState& s) { s.LastFrameBootMs = Now - 2600; }), true,
                   true, StatusExit::Stale, "stale: no frame was written"},
        StatusCase{"failing with a cause",
                   with(recording(),
                        [](StationState& s) {
                            // No frame at all; the reason given takes the place of the general "no
                            // frame was written".
                            s.LastFrameBootMs = 0;
                            s.Reason = "no camera is open";
                        }),
                   true, true, StatusExit::Stale, "stale: no camera is open"},
        StatusCase{"the folder gone",
                   with(recording(),
                        [](StationState& s) {
                            // Well past the 2500 ms limit, so the folder matters: being unusable,
                            // it turns what would be stale into FolderUnusable.
                            s.LastFrameBootMs = Now - 9000;
                            s.Reason = "Cannot make the folder /v/garage/";
                        }),
                   true, false, StatusExit::FolderUnusable, "the folder cannot be used"},
        // Frames still come: the folder was made again in between.
        StatusCase{"fresh frames, folder looked at too late", recording(), true, false,
                   StatusExit::Recording, "recording"},
        StatusCase{"paused by the schedule",
                   with(recording(),
                        [](StationState& s) {
                            // An hour without frames is expected in a pause, so this is Stopped
                            // and not Stale. The reason stands alone, without "stopped:" before
                            // it.
                            s.Paused = true;
                            s.LastFrameBootMs = Now - 3600000;
                            s.Reason = "Paused by the schedule until 07:00";
                        }),
                   true, true, StatusExit::Stopped,
                   "lapsecam garage: Paused by the schedule until 07:00\n"},
        StatusCase{"frozen while recording",
                   with(recording(),
                        [](StationState& s) {
                            // The last frame is just 100 ms older than the state, so frames were
                            // coming when it was written. Only the age of the state itself shows
                            // that the program hangs.
                            s.WrittenBootMs = Now - 6000;
                            s.LastFrameBootMs = Now - 6100;
                        }),
                   true, true, StatusExit::Stale, "not answering"},
        StatusCase{"frozen while stopped",
                   with(recording(),
                        [](StationState& s) {
                            s.Recording = false;
                            s.WrittenBootMs = Now - 6000;
                        }),
                   true, true, StatusExit::Stale, "(the process is stopped or hung)"}));

// A plain TEST beside the parameterised suite: the cases run as Cases/StatusVerdicts, so the two
// names do not clash.
TEST(StatusVerdicts, TheLastFailureAndTheLastFrameAreShown)
{
    StationState state = recording();
    state.LastFailure = "the disk is full";
    state.LastFailureWallMs = 1798761500000;
    const std::string text = JudgeStatus(state, true, Now, true).Text;
    EXPECT_THAT(text, HasSubstr("Frames this hour: 12\n"));
    // Now minus LastFrameBootMs is 400 ms, shown in seconds.
    EXPECT_THAT(text, HasSubstr("(0.4 s ago)"));
    EXPECT_THAT(text, HasSubstr(": the disk is full\n"));
    // The wall times of both stay set, so it is the boot time of 0 and the empty text that mean
    // "none".
    state.LastFrameBootMs = 0;
    state.LastFailure.clear();
    const std::string none = JudgeStatus(state, true, Now, true).Text;
    EXPECT_THAT(none, HasSubstr("Last frame:       none since the program started"));
    EXPECT_THAT(none, HasSubstr("Last failure:     none since the program started"));
}

// The sub-command itself, on files as the running program leaves them.
class StatusCommandRun : public testing::Test
{
protected:
    // Members are built before this body runs, so the state folder is made inside the scoped
    // places. It must exist before a test writes the state or takes the lock. EXPECT is used
    // because ASSERT returns from the function, which a constructor does not allow.
    StatusCommandRun() { EXPECT_TRUE(win::makePrivateFolder(Profile::StateFolder()).ok()); }

    int run()
    {
        std::fflush(stdout);
        return RunStatusCommand(profile);
    }

    // Declared before the profile, so it is in place first and goes last.
    testing_support::ScopedPlaces places;
    Profile profile{"garage"};
};

TEST_F(StatusCommandRun, NotRunningWithoutTheLockWhateverTheFileSays)
{
    EXPECT_EQ(run(), 3);
    StationState state = recording();
    // The sub-command reads the real boot clock, so Now would not do here. The times are not
    // renewed, so the run expected to give 0 must come before the frame is too old.
    state.WrittenBootMs = BootClockMs();
    state.LastFrameBootMs = BootClockMs();
    ASSERT_TRUE(win::replaceFile(profile.StatusFile(), StationStateText(state)).ok());
    // A fresh recording state is on disk, yet the answer is still 3 because nobody holds the lock.
    EXPECT_EQ(run(), 3);
    // Stands in for the running program and is held to the end of the test; from here on the state
    // file counts.
    const win::FileLock lock(profile.RunLockFile(), "lapsecam, process 1");
    ASSERT_TRUE(lock.holds());
    state.Folder = places.root().path();
    ASSERT_TRUE(win::replaceFile(profile.StatusFile(), StationStateText(state)).ok());
    EXPECT_EQ(run(), 0);
    // Another profile's copy is not this one.
    EXPECT_EQ(RunStatusCommand(Profile("door")), 3);
}

TEST_F(StatusCommandRun, TheFolderIsLookedAtWhenFramesDoNotCome)
{
    const win::FileLock lock(profile.RunLockFile(), "lapsecam, process 1");
    StationState state = recording();
    // Written just now, so the copy counts as answering and only the missing frames are judged.
    state.WrittenBootMs = BootClockMs();
    state.LastFrameBootMs = BootClockMs() - 60000;
    // Never created, so the minute without frames is put down to the folder: exit code 5.
    state.Folder = places.root() / "gone/";
    ASSERT_TRUE(win::replaceFile(profile.StatusFile(), StationStateText(state)).ok());
    EXPECT_EQ(run(), 5);
    // Same old frame, but this folder exists, so the verdict falls back to stale, exit code 1.
    state.Folder = places.root().path() + "/";
    ASSERT_TRUE(win::replaceFile(profile.StatusFile(), StationStateText(state)).ok());
    EXPECT_EQ(run(), 1);
}

} // namespace
