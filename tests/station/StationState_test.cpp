// SPDX-License-Identifier: GPL-2.0-or-later
// The state file lapsecam status reads: every field back as written, whatever its text holds;
// what is no state file is refused; and when frames count as coming.
#include "station/StationState.h"

#include <gmock/gmock.h>

namespace {

// Fills all fifteen fields, so a field dropped by the writer or the parser shows up as a mismatch
// in the round trip. A field added to the state needs a value here, a comparison below and a
// higher line count.
StationState sample()
{
    StationState state;
    state.Pid = 4321;
    state.Profile = "garage";
    state.Recording = true;
    state.Paused = true;
    // A newline, a backslash and an equals sign in one text: characters that would split or garble
    // a key=value line if they were written raw.
    state.Reason = "Cannot open /home/ann/VIDEO/a\nb\\c=d: Permission denied";
    state.File = "/home/ann/VIDEO/garage/20270101_06.AVI";
    state.Folder = "/home/ann/VIDEO/garage/";
    state.IntervalMs = 500;
    state.FramesThisHour = 7200;
    state.RunStartBootMs = 1000;
    state.LastFrameBootMs = 3601000;
    state.LastFrameWallMs = 1798761600123;
    // Ends in a carriage return and a newline, so a parser that trims line ends would lose part of
    // the text.
    state.LastFailure = "the disk is full\r\n";
    state.LastFailureWallMs = 1798761500000;
    state.WrittenBootMs = 3601200;
    return state;
}

TEST(StationState, EveryFieldComesBackAsWritten)
{
    const StationState written = sample();
    const std::string text = StationStateText(written);
    // One field a line: a newline in a text cannot start a field of its own.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15);
    const std::optional<StationState> read = ParseStationState(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Pid, written.Pid);
    EXPECT_EQ(read->Profile, written.Profile);
    EXPECT_EQ(read->Recording, written.Recording);
    EXPECT_EQ(read->Paused, written.Paused);
    EXPECT_EQ(read->Reason, written.Reason);
    EXPECT_EQ(read->File, written.File);
    EXPECT_EQ(read->Folder, written.Folder);
    EXPECT_EQ(read->IntervalMs, written.IntervalMs);
    EXPECT_EQ(read->FramesThisHour, written.FramesThisHour);
    EXPECT_EQ(read->RunStartBootMs, written.RunStartBootMs);
    EXPECT_EQ(read->LastFrameBootMs, written.LastFrameBootMs);
    EXPECT_EQ(read->LastFrameWallMs, written.LastFrameWallMs);
    EXPECT_EQ(read->LastFailure, written.LastFailure);
    EXPECT_EQ(read->LastFailureWallMs, written.LastFailureWallMs);
    EXPECT_EQ(read->WrittenBootMs, written.WrittenBootMs);
}

TEST(StationState, WhatIsNoStateFileIsRefused)
{
    // Empty text names no process, and without a pid the whole text is refused.
    EXPECT_EQ(ParseStationState(""), std::nullopt);
    EXPECT_EQ(ParseStationState("recording=1\n"), std::nullopt); // no process
    EXPECT_EQ(ParseStationState("pid=12x\n"), std::nullopt);     // not a number
    // One bad number refuses everything, even with a good pid before it; an empty value is not
    // read as 0.
    EXPECT_EQ(ParseStationState("pid=1\ninterval_ms=\n"), std::nullopt);
    // The literal is split because E is a hex digit: written together, it would be taken into the
    // \x7f escape.
    EXPECT_EQ(ParseStationState("\x7f"
                                "ELF\x02\x01"),
              std::nullopt);
    // Keys of a later version are passed over.
    const std::optional<StationState> later = ParseStationState("pid=5\nnew_key=x\nrecording=1\n");
    ASSERT_TRUE(later.has_value());
    EXPECT_TRUE(later->Recording);
}

struct FramesCase
{
    const char* what;
    bool recording;
    // Milliseconds on one boot clock; a lastFrame of 0 means no frame yet. The slack is added to
    // the age that is allowed.
    std::int64_t runStart, lastFrame, now, slack;
    bool paused;
    bool countStart;
    bool coming;
};

void PrintTo(const FramesCase& c, std::ostream* os)
{
    *os << c.what;
}

class FramesComing : public testing::TestWithParam<FramesCase>
{
};

TEST_P(FramesComing, WithinThreeIntervals)
{
    const FramesCase& c = GetParam();
    StationState state;
    state.Recording = c.recording;
    state.IntervalMs = 500;
    state.RunStartBootMs = c.runStart;
    state.LastFrameBootMs = c.lastFrame;
    state.Paused = c.paused;
    EXPECT_EQ(FramesKeepComing(state, c.now, c.slack, c.countStart), c.coming);
}

// With an interval of 500 the limit is 1500 ms, inclusive: a frame at 8500 is 1500 old at 10000
// and passes, one at 8499 is 1501 old and fails. A slack of 1000 raises the limit to 2500, so
// 7600, 2400 old, passes. With countStart the later of Start and last frame counts: Start at 9800
// outweighs a frame at 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramesComing,
    testing::Values(
        FramesCase{"a frame just now", true, 1000, 9900, 10000, 0, false, false, true},
        FramesCase{"three intervals ago", true, 1000, 8500, 10000, 0, false, false, true},
        FramesCase{"longer ago", true, 1000, 8499, 10000, 0, false, false, false},
        FramesCase{"longer, within the slack", true, 1000, 7600, 10000, 1000, false, false, true},
        FramesCase{"stopped", false, 0, 9900, 10000, 0, false, false, false},
        FramesCase{"none yet, Start not counted", true, 9900, 0, 10000, 0, false, false, false},
        FramesCase{"none yet, just started", true, 9900, 0, 10000, 0, false, true, true},
        FramesCase{"none since a Start long ago", true, 1000, 0, 10000, 0, false, true, false},
        FramesCase{"an old frame, a new Start", true, 9800, 1000, 10000, 0, false, true, true}));

} // namespace
