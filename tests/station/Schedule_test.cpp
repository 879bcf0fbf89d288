// SPDX-License-Identifier: GPL-2.0-or-later
// The recording schedule: Start and Stop, the frame and hour timers, the double-click, closing.
#include "support/station/StationTest.h"

#include "platform/win/Window.h"

#include "platform/win/Clock.h"

#include <gmock/gmock.h>

#include <chrono>
#include <ctime>
#include <filesystem>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::SimulatedClock;
using testing_support::StationTest;

namespace {

// Drives the recording form through simulated time and checks the schedule: the file name Start
// gives, when the timers tick, what a roll-over closes and opens, and what ends a run. A test
// creates the form at a known local time, clicks or edits, advances the clock, and then reads the
// form's controls, the messages the scripted driver counted and the error boxes. Timer1 asks for
// frames. Timer2 is set to the next full hour plus 61 seconds, so roll-overs settle at hh:01:01.
// The form must exist before the helpers here are used, because they read it.
class ScheduleTest : public StationTest
{
protected:
    // The buttons' enabled states: Start, Stop, then Source, format, Driver, Compress.
    std::vector<bool> buttons()
    {
        TMainForm& f = form();
        return {f.BtStart->Enabled(),  f.BtStop->Enabled(),   f.BtSource->Enabled(),
                f.Btformat->Enabled(), f.BtDriver->Enabled(), f.BTCompress->Enabled()};
    }
    // Same order as buttons(). At rest only Stop is disabled; during a run only Stop is enabled,
    // so source, format, driver and compression cannot be changed under an open file.
    static std::vector<bool> stopped() { return {true, false, true, true, true, true}; }
    static std::vector<bool> recording() { return {false, true, false, false, false, false}; }

    // Counts the requests sent to the driver, including those it refused, so it can run ahead of
    // CapturedFrames: with three frames written and two refused it gives 5 while the counter stays
    // at 3.
    int frames() { return driver().count(WM_CAP_SINGLE_FRAME); }
    std::string label5() { return form().Label5->Caption(); }

    // Gives local time at a fixed width, so results compare as text and the part after the hour
    // starts at index 13: "2024-03-05 08:01:01" gives ":01:01".
    static std::string localTime(win::Clock::time_point at)
    {
        const std::time_t t = std::chrono::system_clock::to_time_t(at);
        std::tm tm{};
        localtime_r(&t, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
        return text;
    }
};

// One start time with the results worked out by hand. The interval is the time left to the next
// full hour plus 61 seconds, and nextFile is named after the hour in which that interval ends.
struct HourCase
{
    const char* name;
    const char* startAt;
    const char* file;      // the hourly name, below the folder
    unsigned hourInterval; // ms
    const char* nextFile;  // the name the roll-over gives
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of HourCase. It makes a failing case readable in the test output.
void PrintTo(const HourCase& c, std::ostream* os)
{
    *os << c.name << ": start at " << c.startAt << " -> " << c.file << ", " << c.hourInterval
        << " ms later " << c.nextFile;
}

class HourlyNameTest : public ScheduleTest, public ::testing::WithParamInterface<HourCase>
{
};

// Checks both ends of one hour: the state right after Start, then the roll-over to the
// millisecond. The second Start time needs no separate case, since a roll-over computes its next
// interval from the clock in the same way.
TEST_P(HourlyNameTest, StartNamesTheHoursFileAndRollsOverAtOneMinuteOnePastTheHour)
{
    const HourCase& c = GetParam();
    TMainForm& f = createForm(c.startAt);
    click(f.BtStart);
    EXPECT_THAT(errorBoxes(), IsEmpty());
    // The edit field and the capture control must agree, since the field shows the user what the
    // control writes to.
    EXPECT_EQ(f.EdFile->Text(), video() + c.file);
    EXPECT_EQ(f.VideoCap1->VideoFileName(), video() + c.file);
    EXPECT_EQ(f.Timer2->Interval(), c.hourInterval);
    EXPECT_EQ(f.Timer1->Interval(), 500u);
    // The control takes microseconds and the timer milliseconds, so an interval of 500 becomes 500
    // * 1000 = 500000 here.
    EXPECT_EQ(f.VideoCap1->MicroSecPerFrame(), 500000u);
    EXPECT_TRUE(f.Timer1->Enabled());
    EXPECT_TRUE(f.Timer2->Enabled());
    EXPECT_THAT(captureFiles(), ElementsAre(video() + c.file));

    // Stopping 1 ms short proves that the roll-over is not early; the next millisecond proves that
    // it is not late.
    advance(std::chrono::milliseconds(c.hourInterval) - 1ms);
    EXPECT_EQ(captureFiles().size(), 1u);
    advance(1ms);
    EXPECT_THAT(captureFiles(), ElementsAre(video() + c.file, video() + c.nextFile));
    EXPECT_EQ(f.EdFile->Text(), video() + c.nextFile);
    // A roll-over closes the old file and opens the new one, hence one close against two opens,
    // the first of which was Start's.
    EXPECT_EQ(driver().count(WM_CAP_SINGLE_FRAME_CLOSE), 1);
    EXPECT_EQ(driver().count(WM_CAP_SINGLE_FRAME_OPEN), 2);
    // Each roll-over then reads hh:01:01 and sets exactly one hour.
    EXPECT_EQ(f.Timer2->Interval(), 3600000u);
    EXPECT_EQ(localTime(win::Clock::now()).substr(13), ":01:01");
}

// Worked example: 07:45:10 is 14 min 50 s before 08:00:00, and 61 s more gives 15 min 51 s. At
// 10:00:00 the next full hour is a whole hour away, so the wait is 61 min 1 s and not 61 s. A tick
// at 11:01:02, one second late, gets 3599 s, so lateness does not add up from hour to hour. The
// case names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    WorkedTables, HourlyNameTest,
    ::testing::Values(HourCase{"March", "2024-03-05 07:45:10", "20240305_07.AVI",
                               (15 * 60 + 51) * 1000, "20240305_08.AVI"},
                      HourCase{"NewYear", "2024-12-31 23:59:59", "20241231_23.AVI", 62 * 1000,
                               "20250101_00.AVI"},
                      HourCase{"FullHour", "2024-03-05 10:00:00", "20240305_10.AVI",
                               (61 * 60 + 1) * 1000, "20240305_11.AVI"},
                      HourCase{"HalfPast", "2024-03-05 10:30:15", "20240305_10.AVI",
                               (30 * 60 + 46) * 1000, "20240305_11.AVI"},
                      HourCase{"LastSecond", "2024-03-05 10:59:59", "20240305_10.AVI", 62 * 1000,
                               "20240305_11.AVI"},
                      HourCase{"RollOver", "2024-03-05 11:01:01", "20240305_11.AVI", 3600 * 1000,
                               "20240305_12.AVI"},
                      HourCase{"LateRollOver", "2024-03-05 11:01:02", "20240305_11.AVI",
                               3599 * 1000, "20240305_12.AVI"},
                      HourCase{"SingleDigits", "2030-01-02 03:04:05", "20300102_03.AVI",
                               (56 * 60 + 56) * 1000, "20300102_04.AVI"}),
    [](const ::testing::TestParamInfo<HourCase>& info) { return info.param.name; });

// Folder and name are joined as plain text. Without a final separator the folder "cam" turns into
// a prefix, and the recording lands beside the folder instead of in it.
TEST_F(ScheduleTest, AFolderWithoutTrailingSeparatorPrefixesTheName)
{
    TMainForm& f = createForm("2024-03-05 07:45:10");
    const std::string cam = places.root() / "cam";
    f.EdFolder->SetText(cam);
    click(f.BtStart);
    EXPECT_EQ(f.EdFile->Text(), places.root() / "cam20240305_07.AVI");
    EXPECT_TRUE(std::filesystem::is_directory(cam)); // still created
    EXPECT_THAT(captureFiles(), ElementsAre(places.root() / "cam20240305_07.AVI"));
}

// The first Start needs one new level, "new", and gets it. The second would need "a" before "a/b",
// so nothing is created, yet the run still starts.
TEST_F(ScheduleTest, StartCreatesOnlyTheLastLevelOfAMissingFolder)
{
    TMainForm& f = createForm();
    f.EdFolder->SetText(places.root() / "new/");
    click(f.BtStart);
    EXPECT_TRUE(std::filesystem::is_directory(places.root() / "new"));
    // A second Start needs the first run ended, because Start is disabled while recording.
    click(f.BtStop);
    f.EdFolder->SetText(places.root() / "a/b/");
    click(f.BtStart);
    EXPECT_FALSE(std::filesystem::exists(places.root() / "a"));
    EXPECT_THAT(errorBoxes(), IsEmpty()); // the outcome is not reported
    EXPECT_EQ(buttons(), recording());
}

// Walks through a full cycle of start, ignored start, stop and start again, checking that the
// buttons, the timers and the driver change together.
TEST_F(ScheduleTest, ButtonsOfBothStates)
{
    TMainForm& f = createForm();
    EXPECT_EQ(buttons(), stopped());
    click(f.BtStart);
    EXPECT_EQ(buttons(), recording());
    click(f.BtStart); // disabled: no second Start
    // A second entry here would mean that the click on the disabled button had begun another run.
    EXPECT_EQ(f.RecordedFiles().Count(), 1);
    click(f.BtStop);
    EXPECT_EQ(buttons(), stopped());
    EXPECT_FALSE(f.Timer1->Enabled());
    EXPECT_FALSE(f.Timer2->Enabled());
    EXPECT_EQ(driver().count(WM_CAP_SINGLE_FRAME_CLOSE), 1);
    // The settings stay editable while recording.
    click(f.BtStart);
    // New values typed during a run are picked up later: the frame interval, for example, is read
    // again at the roll-over.
    for (QWidget* w :
         {f.EdFolder->widget(), f.EdFile->widget(), f.EdCap->widget(), f.MaxFiles->widget()})
        EXPECT_TRUE(w->isEnabled());
}

// The same gesture starts or stops depending on the current state, and must have the full effect
// of the matching button, down to the open and close messages.
TEST_F(ScheduleTest, DoubleClickOnThePictureTogglesStartAndStop)
{
    TMainForm& f = createForm();
    doubleClickPicture();
    EXPECT_EQ(buttons(), recording());
    EXPECT_EQ(driver().count(WM_CAP_SINGLE_FRAME_OPEN), 1);
    doubleClickPicture();
    EXPECT_EQ(buttons(), stopped());
    EXPECT_EQ(driver().count(WM_CAP_SINGLE_FRAME_CLOSE), 1);
    // Still one entry: the second double-click ended the run instead of starting another file.
    EXPECT_EQ(f.RecordedFiles().Count(), 1);
}

// CapturedFrames belongs to the current file, while Label5 is only rewritten when a frame is
// counted. That is why the two may differ after Stop.
TEST_F(ScheduleTest, FrameTicksCountFramesAndTheCountRestartsWithEachFile)
{
    TMainForm& f = createForm("2024-03-05 10:59:00");
    click(f.BtStart);
    advance(499ms);
    EXPECT_EQ(frames(), 0); // the first frame comes one interval after Start
    advance(1ms);
    EXPECT_EQ(frames(), 1);
    EXPECT_EQ(label5(), "Captured Frames: 1");
    // 2.5 s after Start at one frame per 500 ms makes five frames.
    advance(2000ms);
    EXPECT_EQ(CapturedFrames, 5);
    EXPECT_EQ(label5(), "Captured Frames: 5");

    advance(2min); // past 11:01:01
    // The clock now reads 11:01:02.5, so the roll-over 121 s after Start has happened and a second
    // file is open.
    ASSERT_EQ(captureFiles().size(), 2u);
    // The count has to be saved before Stop, which sets CapturedFrames back to 0 while the label
    // keeps the old number.
    const int before = CapturedFrames;
    EXPECT_GT(before, 0);
    EXPECT_LT(before, 250);
    click(f.BtStop);
    EXPECT_EQ(CapturedFrames, 0);
    EXPECT_EQ(label5(), "Captured Frames: " + std::to_string(before)); // Stop keeps the label
    click(f.BtStart);
    advance(500ms);
    EXPECT_EQ(label5(), "Captured Frames: 1");
}

// The count follows the driver's answer and not the timer: three frames are written, two are
// refused, and the next good one is number 4.
TEST_F(ScheduleTest, AFrameThatWasNotWrittenIsNotCounted)
{
    TMainForm& f = createForm();
    click(f.BtStart);
    advance(1500ms);
    EXPECT_EQ(label5(), "Captured Frames: 3");
    driver().respond(WM_CAP_SINGLE_FRAME, 0); // the frame fails, say the disk is full
    advance(1000ms);
    // The ticks went on during the failure: three good requests and two refused ones.
    EXPECT_EQ(frames(), 5);
    EXPECT_EQ(CapturedFrames, 3);
    EXPECT_EQ(label5(), "Captured Frames: 3");
    driver().respond(WM_CAP_SINGLE_FRAME, 1);
    advance(500ms);
    EXPECT_EQ(label5(), "Captured Frames: 4");
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

// A day in which every roll-over falls at hh:01:01 and every hour's file gets its frames.
TEST_F(ScheduleTest, ADayOfRollOvers)
{
    TMainForm& f = createForm("2024-03-05 00:30:00");
    // One frame every 10 s keeps a simulated day down to thousands of ticks, still enough to
    // notice a lost or doubled minute in an hour's file.
    f.EdCap->SetText("10000");
    struct Opened
    {
        std::string at;
        std::string file;
        int framesBefore;
    };
    // One entry for each open message, with the clock, the file name and the total of frames
    // requested before it. The difference between two neighbouring totals is what the earlier file
    // received.
    std::vector<Opened> opened;
    std::string pendingFile;
    // The file name and the open arrive as separate messages, name first, so the name is kept
    // until the open that uses it.
    driver().onMessage = [&](const avicap::ScriptedDriver::Message& m) {
        if (m.message == WM_CAP_FILE_SET_CAPTURE_FILEA)
            pendingFile = m.text;
        if (m.message == WM_CAP_SINGLE_FRAME_OPEN)
            opened.push_back({localTime(win::Clock::now()), pendingFile, frames()});
    };
    click(f.BtStart);
    advance(24h);
    // Start opens one file. The roll-overs from 01:01:01 to 23:01:01 add 23, and the one at
    // 00:01:01 on the next day makes 25.
    ASSERT_EQ(opened.size(), 25u);
    EXPECT_EQ(opened[0].at, "2024-03-05 00:30:00");
    // Entry i belongs to hour i, because the run began in hour 0. Entry 24 is hour 0 of the
    // following day, which the date choice and the remainder by 24 cover.
    for (std::size_t i = 1; i < opened.size(); ++i) {
        SCOPED_TRACE(i);
        char hour[64];
        std::snprintf(hour, sizeof hour, "%s_%02zu.AVI", i < 24 ? "20240305" : "20240306", i % 24);
        EXPECT_EQ(opened[i].file, video() + hour);
        EXPECT_EQ(opened[i].at.substr(13), ":01:01");
        // An hour's file holds an hour of frames, one every 10 s.
        const int inFile = opened[i].framesBefore - opened[i - 1].framesBefore;
        // The first file runs from 00:30:00 to 01:01:01, which is 1861 s or about 186 frames;
        // later files span 3600 s, or 360. One frame of slack allows for a tick that falls on the
        // boundary.
        if (i == 1)
            EXPECT_NEAR(inFile, (31 * 60 + 1) / 10, 1);
        else
            EXPECT_NEAR(inFile, 360, 1);
    }
    // One close fewer than opens, as the last file is still being recorded.
    EXPECT_EQ(driver().count(WM_CAP_SINGLE_FRAME_CLOSE), 24);
    EXPECT_EQ(f.RecordedFiles().Count(), 25);
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_EQ(buttons(), recording());
}

// The hour timer counts elapsed time; the next frame after the clock is set goes into the file
// of the hour the clock shows.
TEST_F(ScheduleTest, SettingTheClockBackRecordsTheHourItShowsThenTheHourJustFinishedAgain)
{
    TMainForm& f = createForm("2024-03-05 10:30:00");
    click(f.BtStart);
    advance(29min);
    clock().set("2024-03-05 09:59:00"); // an hour back, at 10:59:00
    advance(1s);
    EXPECT_THAT(captureFiles(),
                ElementsAre(video() + "20240305_10.AVI", video() + "20240305_09.AVI"));
    advance(2min + 1s); // the roll-over at 10:01:01 on the clock
    EXPECT_THAT(captureFiles(),
                ElementsAre(video() + "20240305_10.AVI", video() + "20240305_09.AVI",
                            video() + "20240305_10.AVI"));
    EXPECT_EQ(f.Timer2->Interval(), 3600000u);
    EXPECT_EQ(f.RecordedFiles().Count(), 3);
}

TEST_F(ScheduleTest, SettingTheClockForwardRecordsTheHourItShowsAndRollsOverOnItsTime)
{
    TMainForm& f = createForm("2024-03-05 10:30:00");
    click(f.BtStart);
    advance(10min);
    clock().set("2024-03-05 11:40:00"); // an hour forward
    advance(1s);
    EXPECT_THAT(captureFiles(),
                ElementsAre(video() + "20240305_10.AVI", video() + "20240305_11.AVI"));
    advance(21min + 1s); // the roll-over at 12:01:01 on the clock
    EXPECT_THAT(captureFiles(),
                ElementsAre(video() + "20240305_10.AVI", video() + "20240305_11.AVI",
                            video() + "20240305_12.AVI"));
    advance(1h);
    EXPECT_EQ(captureFiles().back(), video() + "20240305_13.AVI");
}

// A text for EdCap and what Start makes of it. In the cases with an error the two numbers are
// placeholders of 0, since the test returns before it compares them.
struct IntervalCase
{
    const char* name;
    const char* edCap;
    const char* error; // empty when accepted
    std::uint32_t microSecPerFrame;
    unsigned frameInterval;
};

void PrintTo(const IntervalCase& c, std::ostream* os)
{
    *os << c.name << ": EdCap \"" << c.edCap << "\" -> ";
    if (*c.error)
        *os << "error \"" << c.error << "\"";
    else
        *os << c.microSecPerFrame << " us per frame, every " << c.frameInterval << " ms";
}

class FrameIntervalTest : public ScheduleTest, public ::testing::WithParamInterface<IntervalCase>
{
};

// A bad interval is found only after the file name, the list entry and the hour interval have been
// set, so those hold in both outcomes. What differs is whether the file is opened and the timers
// run.
TEST_P(FrameIntervalTest, EdCapIsConvertedAndGuarded)
{
    const IntervalCase& c = GetParam();
    TMainForm& f = createForm("2024-03-05 07:45:10");
    f.EdCap->SetText(c.edCap);
    click(f.BtStart);
    // Steps up to the file name have run either way.
    EXPECT_EQ(f.EdFile->Text(), video() + "20240305_07.AVI");
    EXPECT_EQ(f.RecordedFiles().Count(), 1);
    // 07:45:10 to 08:01:01 is 951 s.
    EXPECT_EQ(f.Timer2->Interval(), 951000u);
    EXPECT_EQ(f.VideoCap1->VideoFileName(), video() + "20240305_07.AVI");
    if (*c.error != '\0') {
        EXPECT_THAT(errorBoxes(), ElementsAre(c.error));
        EXPECT_EQ(buttons(), stopped());
        EXPECT_FALSE(f.Timer1->Enabled());
        EXPECT_FALSE(f.Timer2->Enabled());
        // The failure comes before the open, so no file is left open behind the stopped state.
        EXPECT_EQ(driver().count(WM_CAP_SINGLE_FRAME_OPEN), 0);
        return;
    }
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_EQ(buttons(), recording());
    EXPECT_EQ(f.VideoCap1->MicroSecPerFrame(), c.microSecPerFrame);
    EXPECT_EQ(f.Timer1->Interval(), c.frameInterval);
    EXPECT_EQ(driver().count(WM_CAP_SINGLE_FRAME_OPEN), 1);
}

// The limits follow from milliseconds times 1000 in a signed 32-bit integer: 2147483 gives
// 2147483000, which fits below 2147483647, and 2147484 does not. -5 gives -5000, which fits the
// multiplication but not the unsigned period, hence the different error; -2147484 already
// overflows below.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameIntervalTest,
    ::testing::Values(IntervalCase{"Default", "500", "", 500000, 500},
                      IntervalCase{"NotANumber", "abc", "'abc' is not a valid integer value.", 0,
                                   0},
                      IntervalCase{"Empty", "", "'' is not a valid integer value.", 0, 0},
                      // The control raises a period below its lowest to that limit.
                      // 0 takes frames as fast as that period allows.
                      IntervalCase{"Zero", "0", "", 33333, 33},
                      IntervalCase{"LargestN", "2147483", "", 2147483000u, 2147483},
                      IntervalCase{"LargestNPlusOne", "2147484", "Integer overflow.", 0, 0},
                      IntervalCase{"Negative", "-5", "Range check error.", 0, 0},
                      IntervalCase{"VeryNegative", "-2147484", "Integer overflow.", 0, 0}),
    [](const ::testing::TestParamInfo<IntervalCase>& info) { return info.param.name; });

// At the 33 ms limit, 990 ms holds exactly 30 ticks. The two hours after that show that such a
// fast frame timer does not keep the hour timer from its roll-overs at 11:01:01 and 12:01:01.
TEST_F(ScheduleTest, AZeroIntervalTakesFramesAsFastAsTheControlAllowsAndRollsOver)
{
    TMainForm& f = createForm("2024-03-05 10:30:00");
    f.EdCap->SetText("0");
    click(f.BtStart);
    advance(990ms);
    EXPECT_EQ(frames(), 30);
    EXPECT_EQ(label5(), "Captured Frames: 30");
    advance(2h);
    EXPECT_THAT(captureFiles(),
                ElementsAre(video() + "20240305_10.AVI", video() + "20240305_11.AVI",
                            video() + "20240305_12.AVI"));
}

// Editing EdCap does not disturb the running timer. The text is next converted at the roll-over
// 121 s after Start, and the failure there ends the run as a whole.
TEST_F(ScheduleTest, AnIntervalBrokenWhileRecordingStopsAtTheNextRollOver)
{
    TMainForm& f = createForm("2024-03-05 10:59:00");
    click(f.BtStart);
    f.EdCap->SetText("fast");
    advance(2min + 1s);
    EXPECT_THAT(errorBoxes(), ElementsAre("'fast' is not a valid integer value."));
    EXPECT_EQ(buttons(), stopped());
    const int framesAtStop = frames();
    // Another hour would bring more frames, or a second box, if either timer were still running.
    advance(1h);
    EXPECT_EQ(frames(), framesAtStop);
    EXPECT_EQ(errorBoxes().size(), 1u);
}

// Stop by its button or by a double-click on the picture, with no capture window behind it.
class NoDriverStopTest : public ScheduleTest, public ::testing::WithParamInterface<bool>
{
protected:
    void stop()
    {
        if (GetParam())
            doubleClickPicture();
        else
            click(form().BtStop);
    }
};

// With no driver the run still starts, and its ticks fail. The box is limited to one per Start, so
// an unattended machine does not fill with boxes.
TEST_P(NoDriverStopTest, OneTickOfEachStartFailsAndStopEndsTheRunWithoutABox)
{
    installDrivers({});
    TMainForm& f = createForm();
    // Drops boxes shown while the form was created, so that the checks below see only those of the
    // run.
    dialogs.clear();
    click(f.BtStart);
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_EQ(buttons(), recording());
    // 10 s is twenty ticks at 500 ms, and still only one box.
    advance(10s);
    EXPECT_THAT(errorBoxes(), ElementsAre("Driver not Open."));
    EXPECT_EQ(CapturedFrames, 0);
    EXPECT_EQ(label5(), "Captured frames: 0");
    EXPECT_TRUE(f.Timer1->Enabled()); // a failing tick keeps its timer
    dialogs.clear();
    stop();
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_FALSE(f.Timer1->Enabled());
    EXPECT_FALSE(f.Timer2->Enabled());
    EXPECT_EQ(buttons(), stopped());
    // The next Start is a run like the first: one box again.
    click(f.BtStart);
    EXPECT_EQ(buttons(), recording());
    advance(10s);
    EXPECT_THAT(errorBoxes(), ElementsAre("Driver not Open."));
    stop();
    EXPECT_EQ(buttons(), stopped());
}

// false stops with the button and true with the double-click, so both ways out are held to the
// same result.
INSTANTIATE_TEST_SUITE_P(ByButtonOrPicture, NoDriverStopTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "DoubleClick" : "StopButton";
                         });

// The roll-over fails to reach a driver too, but it must leave the timers, the name and the
// interval as a successful one would, so that recording can resume in a later hour.
TEST_F(ScheduleTest, WithoutDriverTheRollOverStartsTheNextHourAndKeepsTheRunGoing)
{
    installDrivers({});
    TMainForm& f = createForm("2024-03-05 10:59:00");
    dialogs.clear();
    click(f.BtStart);
    advance(2min + 1s); // the roll-over at 11:01:01
    // The Start's one box; the roll-over adds none.
    EXPECT_THAT(errorBoxes(), ElementsAre("Driver not Open."));
    EXPECT_EQ(buttons(), recording());
    EXPECT_TRUE(f.Timer1->Enabled());
    EXPECT_TRUE(f.Timer2->Enabled());
    EXPECT_EQ(f.EdFile->Text(), video() + "20240305_11.AVI");
    EXPECT_EQ(f.Timer2->Interval(), 3600000u);
    advance(1h);
    EXPECT_EQ(f.EdFile->Text(), video() + "20240305_12.AVI");
    EXPECT_EQ(buttons(), recording());
    EXPECT_EQ(errorBoxes().size(), 1u);
    click(f.BtStop);
    EXPECT_EQ(buttons(), stopped());
    EXPECT_EQ(errorBoxes().size(), 1u);
}

// Closing the window sends the driver a stop, not the close of a single-frame file, and leaves the
// frame timer enabled until the form is destroyed.
TEST_F(ScheduleTest, ClosingWhileRecordingOnlyStopsTheCapture)
{
    TMainForm& f = createForm();
    f.Show();
    click(f.BtStart);
    advance(1s);
    f.Close();
    EXPECT_EQ(driver().count(WM_CAP_STOP), 1);
    EXPECT_EQ(driver().count(WM_CAP_SINGLE_FRAME_CLOSE), 0);
    EXPECT_TRUE(f.Timer1->Enabled());
    destroyForm();
    // The capture window is gone, and the driver was let go first.
    ASSERT_FALSE(driver().messages().empty());
    EXPECT_FALSE(IsWindow(driver().messages().back().window));
}

} // namespace
