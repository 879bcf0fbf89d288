// SPDX-License-Identifier: GPL-2.0-or-later
// The roll-over: no frame is lost or doubled between two hourly files, every frame lands in the
// file of its clock hour, and the file follows the wall clock when it is set or stepped.
#include "support/station/StationTest.h"

#include "platform/win/Clock.h"
#include "support/vcl/EventLogCapture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing_support::EventLogCapture;
using testing_support::StationTest;

namespace {

// Every frame the capture window wrote, with the clock's time and the recording it went into,
// and every file opened for recording, in order; whichever driver answers.
class FrameLog
{
public:
    struct Frame
    {
        win::Clock::time_point at;
        int recording; // index into opened
    };

    FrameLog()
    {
        avicap::ScriptedDriver::watchCaptureWindows(
            [this](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT result) {
                if (message == WM_CAP_FILE_SET_CAPTURE_FILEA && lParam != 0)
                    m_named = reinterpret_cast<const char*>(lParam);
                else if (message == WM_CAP_SINGLE_FRAME_OPEN && result != 0)
                    opened.push_back(m_named);
                else if (message == WM_CAP_SINGLE_FRAME && result != 0)
                    frames.push_back({win::Clock::now(), static_cast<int>(opened.size()) - 1});
            });
    }
    ~FrameLog() { avicap::ScriptedDriver::watchCaptureWindows(nullptr); }
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    std::string fileOf(const Frame& frame) const
    {
        return frame.recording < 0 ? std::string() : opened.at(frame.recording);
    }
    // The frames each opened recording received, in the order they were opened.
    std::vector<int> framesPerRecording() const
    {
        std::vector<int> counts(opened.size(), 0);
        for (const Frame& frame : frames)
            if (frame.recording >= 0)
                ++counts.at(frame.recording);
        return counts;
    }

    std::vector<Frame> frames;
    std::vector<std::string> opened;

private:
    std::string m_named;
};

std::tm localTm(win::Clock::time_point at)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::floor<std::chrono::seconds>(at)));
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// YYYYMMDD_HH.AVI of the local hour that at falls in.
std::string hourName(win::Clock::time_point at)
{
    const std::tm tm = localTm(at);
    char name[32];
    std::strftime(name, sizeof name, "%Y%m%d_%H.AVI", &tm);
    return name;
}

std::string localTime(win::Clock::time_point at)
{
    const std::tm tm = localTm(at);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &tm);
    return text;
}

class RollOverTest : public StationTest
{
protected:
    // The form goes while the log's observer can still reach the members below.
    ~RollOverTest() override { destroyForm(); }

    // The files as the frame log names them, below the folder.
    std::vector<std::string> openedNames() const
    {
        std::vector<std::string> names;
        for (const std::string& path : log.opened)
            names.push_back(path.substr(video().size()));
        return names;
    }

    FrameLog log;
    EventLogCapture events;
};

struct RollOverCase
{
    const char* name;
    const char* tz;
    const char* startAt;
    unsigned everyMs;
    std::chrono::minutes run;
    std::vector<std::string> files; // each recording opened, in order, below the folder
    std::vector<int> frames;        // the frames each received
};

void PrintTo(const RollOverCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.startAt << " " << c.tz << ", a frame every " << c.everyMs << " ms";
}

class FramesAroundRollOverTest : public RollOverTest,
                                 public ::testing::WithParamInterface<RollOverCase>
{
};

TEST_P(FramesAroundRollOverTest, EveryFrameComesOnTimeIntoTheFileOfItsHour)
{
    const RollOverCase& c = GetParam();
    TMainForm& f = createForm(c.startAt, c.tz);
    f.EdCap->SetText(std::to_string(c.everyMs));
    click(f.BtStart);
    advance(c.run);

    EXPECT_THAT(openedNames(), ElementsAreArray(c.files));
    EXPECT_THAT(log.framesPerRecording(), ElementsAreArray(c.frames));
    ASSERT_FALSE(log.frames.empty());
    EXPECT_EQ(log.frames.size(), c.run / std::chrono::milliseconds(c.everyMs));
    for (std::size_t i = 0; i < log.frames.size(); ++i) {
        const FrameLog::Frame& frame = log.frames[i];
        SCOPED_TRACE(localTime(frame.at));
        // The frame timer keeps its pace through every roll-over: nothing lost, nothing doubled.
        if (i > 0) {
            EXPECT_EQ(frame.at - log.frames[i - 1].at, std::chrono::milliseconds(c.everyMs));
        }
        // The file of hour H gets the frames from H:01:01 to (H+1):01:01.
        EXPECT_EQ(log.fileOf(frame), video() + hourName(frame.at - 61s));
    }
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, FramesAroundRollOverTest,
    ::testing::Values(
        // 09:00:58 is the last frame before the roll-over at 09:01:01, 09:01:03 the first after.
        RollOverCase{"FiveSeconds",
                     "UTC",
                     "2024-03-05 08:30:03",
                     5000,
                     3h,
                     {"20240305_08.AVI", "20240305_09.AVI", "20240305_10.AVI", "20240305_11.AVI"},
                     {371, 720, 720, 349}},
        RollOverCase{"OneMinute",
                     "UTC",
                     "2024-03-05 08:30:30",
                     60000,
                     3h,
                     {"20240305_08.AVI", "20240305_09.AVI", "20240305_10.AVI", "20240305_11.AVI"},
                     {30, 60, 60, 30}},
        // Summer time begins at 02:00: the hour 02 never occurs, the 01 file runs to 03:01:01.
        RollOverCase{"SpringForward",
                     "Europe/Berlin",
                     "2024-03-31 01:30:30",
                     60000,
                     3h,
                     {"20240331_01.AVI", "20240331_03.AVI", "20240331_04.AVI", "20240331_05.AVI"},
                     {30, 60, 60, 30}},
        // Summer time ends at 03:00: the hour 02 comes twice, and the hour timer rolls over into
        // the same file again, which takes up the first 02 and adds the second behind it.
        RollOverCase{"FallBack",
                     "Europe/Berlin",
                     "2024-10-27 01:30:30",
                     60000,
                     4h,
                     {"20241027_01.AVI", "20241027_02.AVI", "20241027_02.AVI", "20241027_03.AVI",
                      "20241027_04.AVI"},
                     {30, 60, 60, 60, 30}}),
    [](const ::testing::TestParamInfo<RollOverCase>& info) { return info.param.name; });

TEST_F(RollOverTest, AWeekAtOneFrameAMinuteGivesEveryHourSixtyFrames)
{
    TMainForm& f = createForm("2024-03-04 00:00:30");
    f.EdCap->SetText("60000");
    click(f.BtStart);
    advance(7 * 24h);
    ASSERT_EQ(log.opened.size(), 7u * 24u);
    const std::vector<int> counts = log.framesPerRecording();
    for (std::size_t i = 1; i + 1 < counts.size(); ++i) {
        EXPECT_EQ(counts[i], 60) << log.opened[i];
    }
}

TEST_F(RollOverTest, AnIntervalChangedWhileRecordingCountsFromTheRollOver)
{
    TMainForm& f = createForm("2024-03-05 10:59:00");
    f.EdCap->SetText("5000");
    click(f.BtStart);
    f.EdCap->SetText("7000");
    advance(3min);
    ASSERT_THAT(openedNames(), ElementsAre("20240305_10.AVI", "20240305_11.AVI"));
    std::vector<std::string> newFile;
    for (const FrameLog::Frame& frame : log.frames)
        if (frame.recording == 1)
            newFile.push_back(localTime(frame.at));
    ASSERT_THAT(newFile, SizeIs(8));
    EXPECT_EQ(newFile.front(), "2024-03-05 11:01:08 UTC");
    EXPECT_EQ(newFile.back(), "2024-03-05 11:01:57 UTC");
    EXPECT_EQ(localTime(log.frames[static_cast<std::size_t>(log.framesPerRecording()[0]) - 1].at),
              "2024-03-05 11:01:00 UTC");
}

TEST_F(RollOverTest, ATickInsideTheRollOverTakesNoFrameBetweenTheTwoFiles)
{
    TMainForm& f = createForm("2024-03-05 10:59:00");
    click(f.BtStart);
    // Time passes while the roll-over's Start names the new file, as in a nested event loop.
    bool betweenFiles = false;
    int framesBetween = 0;
    driver().onMessage = [&](const avicap::ScriptedDriver::Message& m) {
        if (m.message == WM_CAP_SINGLE_FRAME_CLOSE)
            betweenFiles = true;
        if (m.message == WM_CAP_SINGLE_FRAME && betweenFiles)
            ++framesBetween;
        if (m.message == WM_CAP_FILE_SET_CAPTURE_FILEA && betweenFiles)
            clock().advance(600ms);
        if (m.message == WM_CAP_SINGLE_FRAME_OPEN)
            betweenFiles = false;
    };
    advance(2min + 2s);
    EXPECT_EQ(framesBetween, 0);
    EXPECT_THAT(openedNames(), ElementsAre("20240305_10.AVI", "20240305_11.AVI"));
    EXPECT_TRUE(f.Timer1->Enabled());
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

struct StepCase
{
    const char* name;
    const char* startAt;
    std::chrono::minutes before; // of recording, then the clock is set
    const char* setTo;
    std::chrono::minutes after;
    std::vector<std::string> files; // each recording opened, in order, below the folder
    int clockRollOvers;             // of them, started by a frame of another hour
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name << ": " << c.startAt << ", " << c.before.count() << " min later set to "
        << c.setTo;
}

class WallClockStepTest : public RollOverTest, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(WallClockStepTest, TheFileFollowsTheClockAndNoFrameIsLostOrDoubled)
{
    const StepCase& c = GetParam();
    TMainForm& f = createForm(c.startAt);
    f.EdCap->SetText("5000");
    click(f.BtStart);
    advance(c.before);
    clock().set(c.setTo);
    advance(c.after);

    EXPECT_THAT(openedNames(), ElementsAreArray(c.files));
    // The frame timer counts elapsed time, which the clock's step does not touch.
    EXPECT_EQ(log.frames.size(), (c.before + c.after) / 5s);
    for (const FrameLog::Frame& frame : log.frames) {
        SCOPED_TRACE(localTime(frame.at));
        // Its own hour's file, or the previous hour's in the first 61 s of an hour.
        EXPECT_THAT(log.fileOf(frame), ::testing::AnyOf(video() + hourName(frame.at),
                                                        video() + hourName(frame.at - 61s)));
    }
    EXPECT_THAT(events.containing("rolling over"), SizeIs(c.clockRollOvers));
    EXPECT_THAT(events.containing("Rolled over to"), SizeIs(c.files.size() - 1));
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_TRUE(f.Timer1->Enabled());
    EXPECT_TRUE(f.Timer2->Enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WallClockStepTest,
    ::testing::Values(
        // NTP at boot: the next frame starts the new day's hour, whose own roll-over follows.
        StepCase{"ForwardADay",
                 "2027-03-01 09:30:00",
                 10min,
                 "2027-03-02 08:01:00",
                 61min,
                 {"20270301_09.AVI", "20270302_08.AVI", "20270302_09.AVI"},
                 1},
        // Back into the previous hour, then into the first hour's file again at 09:01:01.
        StepCase{"BackAnHour",
                 "2027-03-01 09:30:00",
                 10min,
                 "2027-03-01 08:40:00",
                 30min,
                 {"20270301_09.AVI", "20270301_08.AVI", "20270301_09.AVI"},
                 1},
        StepCase{"BackADay",
                 "2027-03-01 09:30:00",
                 10min,
                 "2027-02-28 09:40:00",
                 30min,
                 {"20270301_09.AVI", "20270228_09.AVI", "20270228_10.AVI"},
                 1},
        // A step within the hour splits nothing; the next hour's file still begins at 10:01:01
        // on the clock, not half a minute later when the hour timer has counted its time.
        StepCase{"ForwardHalfAMinute",
                 "2027-03-01 09:30:00",
                 10min,
                 "2027-03-01 09:40:30",
                 25min,
                 {"20270301_09.AVI", "20270301_10.AVI"},
                 1},
        // Two seconds back just after the roll-over: still the new hour's frames.
        StepCase{"BackTwoSecondsAfterTheRollOver",
                 "2027-03-01 09:30:58",
                 31min,
                 "2027-03-01 10:01:56",
                 5min,
                 {"20270301_09.AVI", "20270301_10.AVI"},
                 0}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

TEST_F(RollOverTest, TheHourStepBackTakesUpTheHoursFileWithEveryFrameInIt)
{
    installTestPattern();
    TMainForm& f = createForm("2027-03-01 09:30:30");
    f.EdCap->SetText("60000");
    click(f.BtStart);
    advance(10min);
    clock().set("2027-03-01 08:40:40");
    advance(25min);
    click(f.BtStop);

    ASSERT_THAT(openedNames(),
                ElementsAre("20270301_09.AVI", "20270301_08.AVI", "20270301_09.AVI"));
    std::map<std::string, int> written;
    for (const FrameLog::Frame& frame : log.frames)
        ++written[log.fileOf(frame)];
    EXPECT_EQ(written[video() + "20270301_08.AVI"], 20); // 08:41:40 to 09:00:40
    EXPECT_EQ(written[video() + "20270301_09.AVI"], 15); // 09:31:30 to 09:40:30, 09:01:40 on
    for (const auto& [file, frames] : written)
        EXPECT_EQ(readableFrames(file), frames) << file;
}

TEST_F(RollOverTest, ARollOverAtAFrameThatFailsStopsTheRunOnce)
{
    TMainForm& f = createForm("2027-03-01 09:30:00");
    click(f.BtStart);
    f.EdCap->SetText("fast");
    advance(1min);
    clock().set("2027-03-01 12:00:00");
    advance(1s);
    EXPECT_THAT(errorBoxes(), ElementsAre("'fast' is not a valid integer value."));
    EXPECT_TRUE(f.BtStart->Enabled());
    EXPECT_FALSE(f.Timer1->Enabled());
    EXPECT_FALSE(f.Timer2->Enabled());
    const std::size_t frames = log.frames.size();
    advance(2h);
    EXPECT_EQ(log.frames.size(), frames);
    EXPECT_EQ(errorBoxes().size(), 1u);
}

} // namespace
