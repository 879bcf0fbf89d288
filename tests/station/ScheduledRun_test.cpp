// SPDX-License-Identifier: GPL-2.0-or-later
// A run under the recording schedule on simulated time: frames and hourly files only within the
// spans, the banner and the log while paused, the rotation of the hours that exist, summer time
// and a clock that is set, a schedule of the settings that cannot be read, and the dialog.
#include "support/station/StationTest.h"

#include "platform/vcl/TRegistry.h"
#include "platform/win/Clock.h"
#include "station/ScheduleDialog.h"
#include "support/vcl/EventLogCapture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>

#include <chrono>
#include <ctime>

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using testing_support::EventLogCapture;
using testing_support::SimulatedClock;
using testing_support::StationTest;

namespace {

const char* const ProgramKey = "Software\\lapsecam";

// Every frame written, with the clock's time, and every file opened for recording.
class FrameLog
{
public:
    FrameLog()
    {
        avicap::ScriptedDriver::watchCaptureWindows(
            [this](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT result) {
                if (message == WM_CAP_FILE_SET_CAPTURE_FILEA && lParam != 0)
                    m_named = reinterpret_cast<const char*>(lParam);
                else if (message == WM_CAP_SINGLE_FRAME_OPEN && result != 0)
                    opened.push_back(m_named.substr(m_named.rfind('/') + 1));
                else if (message == WM_CAP_SINGLE_FRAME && result != 0)
                    frames.push_back(win::Clock::now());
            });
    }
    ~FrameLog() { avicap::ScriptedDriver::watchCaptureWindows(nullptr); }
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    std::vector<win::Clock::time_point> frames;
    std::vector<std::string> opened; // the names, without the folder

private:
    std::string m_named;
};

// The schedule written into the settings, as the dialog writes it; days Monday first.
void WriteSchedule(const std::array<std::string, RecordingSchedule::Days>& days,
                   bool enabled = true)
{
    StoredSchedule stored;
    stored.enabled = enabled;
    stored.days = days;
    ScheduleStore(ProgramKey).Write(stored);
}

std::array<std::string, RecordingSchedule::Days> EveryDay(const std::string& spans)
{
    std::array<std::string, RecordingSchedule::Days> days;
    days.fill(spans);
    return days;
}

class ScheduledRunTest : public StationTest
{
protected:
    ~ScheduledRunTest() override { destroyForm(); }

    TMainForm& startAt(const char* local, const char* tz = "UTC", const char* interval = "60000")
    {
        TMainForm& f = createForm(local, tz);
        f.EdCap->SetText(interval);
        click(f.BtStart);
        return f;
    }
    std::string banner() { return form().VideoCap1->BannerText(); }
    bool recordingState() { return !form().BtStart->Enabled() && form().BtStop->Enabled(); }
    std::vector<std::string> rotation()
    {
        std::vector<std::string> names;
        for (int i = 0; i < form().RecordedFiles().Count(); ++i) {
            const std::string& path = form().RecordedFiles()[i];
            names.push_back(path.substr(path.rfind('/') + 1));
        }
        return names;
    }

    FrameLog log;
    EventLogCapture events;
};

TEST_F(ScheduledRunTest, AWeekOfSpansTakesFramesAndMakesFilesOnlyWithinThem)
{
    // Weekdays 07:00-19:00, Friday night on to Saturday 02:00, Saturday morning, no Sunday.
    WriteSchedule({"07:00-19:00", "07:00-19:00", "07:00-19:00", "07:00-19:00",
                   "07:00-19:00, 22:00-02:00", "09:00-12:00", ""});
    TMainForm& f = startAt("2024-03-04 06:30:00"); // a Monday
    EXPECT_TRUE(recordingState());
    EXPECT_EQ(banner(), "Paused by the schedule until 07:00");
    EXPECT_FALSE(f.Timer2->Enabled()) << "no hour's file to roll over";

    advance(24h * 7);

    const RecordingSchedule& schedule = f.StoredRecordingSchedule().schedule;
    for (const win::Clock::time_point frame : log.frames)
        ASSERT_TRUE(schedule.Records(frame)) << "a frame outside the schedule";
    // A frame a minute within the spans: 12 hours a weekday, 4 more on Friday night, 3 on
    // Saturday.
    EXPECT_THAT(log.frames, SizeIs(5 * 720 + 240 + 180));

    std::vector<std::string> expected;
    for (int day = 4; day <= 8; ++day)
        for (int hour = 7; hour < 19; ++hour)
            expected.push_back("202403" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                               "_" + (hour < 10 ? "0" : "") + std::to_string(hour) + ".AVI");
    for (const char* name :
         {"20240308_22.AVI", "20240308_23.AVI", "20240309_00.AVI", "20240309_01.AVI",
          "20240309_09.AVI", "20240309_10.AVI", "20240309_11.AVI"})
        expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_THAT(log.opened, ElementsAreArray(expected));
    // The rotation holds the hours that exist, none of the paused ones.
    EXPECT_THAT(rotation(), ElementsAreArray(expected));

    // One line at each change: the pause at Start, then at the end of every span.
    EXPECT_THAT(events.containing("Paused by the schedule at"), SizeIs(1 + 5 + 2));
    EXPECT_THAT(events.containing("The schedule resumes the recording"), SizeIs(5 + 2));
    EXPECT_TRUE(recordingState());
    EXPECT_EQ(banner(), "Paused by the schedule until 07:00");
}

TEST_F(ScheduledRunTest, ASpanPastMidnightRecordsTheNightAndTheRotationCountsItsHours)
{
    WriteSchedule(EveryDay("22:00-06:00"));
    TMainForm& f = startAt("2024-03-04 12:00:00");
    f.MaxFiles->SetValue(24);
    EXPECT_EQ(banner(), "Paused by the schedule until 22:00");

    advance(24h * 4);

    // Four nights of eight hours each; the rotation keeps the newest 24 of them.
    ASSERT_THAT(log.opened, SizeIs(32));
    EXPECT_EQ(log.opened.front(), "20240304_22.AVI");
    EXPECT_EQ(log.opened[2], "20240305_00.AVI");
    EXPECT_EQ(log.opened.back(), "20240308_05.AVI");
    EXPECT_THAT(rotation(), ElementsAreArray(log.opened.end() - 24, log.opened.end()));
    EXPECT_THAT(log.frames, SizeIs(4 * 8 * 60));
    EXPECT_EQ(banner(), "Paused by the schedule until 22:00");
}

struct NightCase
{
    const char* name;
    const char* start; // local, Europe/Berlin, before the night's span
    int minutes;       // recorded that night
    std::vector<std::string> files;
};

void PrintTo(const NightCase& c, std::ostream* os)
{
    *os << c.name;
}

class SummerTimeNightTest : public ScheduledRunTest, public ::testing::WithParamInterface<NightCase>
{
};

TEST_P(SummerTimeNightTest, TheNightEndsWhenTheLocalClockReadsItsEnd)
{
    const NightCase& c = GetParam();
    WriteSchedule(EveryDay("22:00-06:00"));
    startAt(c.start, "Europe/Berlin");
    advance(12h);
    EXPECT_THAT(log.frames, SizeIs(c.minutes));
    EXPECT_THAT(log.opened, ElementsAreArray(c.files));
    ASSERT_FALSE(log.frames.empty());
    EXPECT_EQ(log.frames.back() + 1min,
              SimulatedClock::parseLocal(c.name[0] == 'S' ? "2024-03-31 06:00:00"
                                                          : "2024-10-27 06:00:00"));
    EXPECT_EQ(banner(), "Paused by the schedule until 22:00");
}

INSTANTIATE_TEST_SUITE_P(
    Berlin, SummerTimeNightTest,
    ::testing::Values(
        // 02:00 becomes 03:00: the night has seven hours, no file of the hour that never was.
        NightCase{"SpringForward",
                  "2024-03-30 21:30:00",
                  7 * 60,
                  {"20240330_22.AVI", "20240330_23.AVI", "20240331_00.AVI", "20240331_01.AVI",
                   "20240331_03.AVI", "20240331_04.AVI", "20240331_05.AVI"}},
        // 03:00 becomes 02:00: nine hours, the hour 02 twice in its one file.
        NightCase{"FallBack",
                  "2024-10-26 21:30:00",
                  9 * 60,
                  {"20241026_22.AVI", "20241026_23.AVI", "20241027_00.AVI", "20241027_01.AVI",
                   "20241027_02.AVI", "20241027_02.AVI", "20241027_03.AVI", "20241027_04.AVI",
                   "20241027_05.AVI"}}));

TEST_F(ScheduledRunTest, AClockSetOutOfASpanPausesAtTheNextFrameAndSetBackResumesTheHoursFile)
{
    WriteSchedule(EveryDay("07:00-19:00"));
    startAt("2024-03-05 10:00:00");
    advance(30min);
    ASSERT_THAT(log.opened, ElementsAreArray({"20240305_10.AVI"}));
    const std::size_t before = log.frames.size();

    clock().set("2024-03-05 20:30:00");
    advance(1min);
    EXPECT_EQ(log.frames.size(), before) << "the frame after the jump is not taken";
    EXPECT_EQ(banner(), "Paused by the schedule until 07:00");
    EXPECT_TRUE(recordingState());
    advance(2h);
    EXPECT_EQ(log.frames.size(), before);

    clock().set("2024-03-05 10:45:00");
    advance(1min);
    EXPECT_EQ(log.frames.size(), before + 1);
    EXPECT_THAT(log.opened, ElementsAreArray({"20240305_10.AVI", "20240305_10.AVI"}));
    EXPECT_EQ(banner(), "");

    // Set on within the span, the file follows the clock's hour as without a schedule.
    clock().set("2024-03-05 14:30:00");
    advance(1min);
    EXPECT_EQ(log.opened.back(), "20240305_14.AVI");
    EXPECT_EQ(log.frames.size(), before + 2);
}

TEST_F(ScheduledRunTest, ADayWithoutSpansMakesNoFileAndStartAndStopKeepTheirMeaning)
{
    WriteSchedule({"07:00-19:00", "", "", "", "", "", ""}); // Mondays only
    TMainForm& f = startAt("2024-03-09 10:00:00");          // a Saturday
    EXPECT_EQ(banner(), "Paused by the schedule until Monday 07:00");
    EXPECT_THAT(events.containing("Recording started, a frame every 60000 ms within the schedule"),
                SizeIs(1));
    advance(24h + 12h);
    EXPECT_EQ(banner(), "Paused by the schedule until 07:00"); // Sunday 22:00
    EXPECT_THAT(log.opened, IsEmpty());
    EXPECT_THAT(log.frames, IsEmpty());
    EXPECT_THAT(rotation(), IsEmpty());
    EXPECT_TRUE(recordingState());

    click(f.BtStop);
    EXPECT_TRUE(f.BtStart->Enabled());
    EXPECT_EQ(banner(), "");
    EXPECT_THAT(events.containing("Recording stopped"), SizeIs(1));
    advance(24h);
    EXPECT_THAT(log.opened, IsEmpty()) << "a stopped run is not resumed by the schedule";

    click(f.BtStart); // Monday 22:00: paused until Monday next
    EXPECT_EQ(banner(), "Paused by the schedule until Monday 07:00");
    clock().set("2024-03-11 12:00:00");
    advance(1min);
    EXPECT_THAT(log.opened, ElementsAreArray({"20240311_12.AVI"}));
}

TEST_F(ScheduledRunTest, AScheduleSwitchedOffInTheSettingsRecordsAroundTheClock)
{
    WriteSchedule(EveryDay("07:00-08:00"), false);
    startAt("2024-03-05 03:00:00");
    EXPECT_THAT(log.opened, ElementsAreArray({"20240305_03.AVI"}));
    EXPECT_EQ(banner(), "");
    EXPECT_THAT(dialogs.shown(), IsEmpty());
}

struct BadScheduleCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> values;
    const char* problem;
};

void PrintTo(const BadScheduleCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadScheduleTest : public ScheduledRunTest,
                        public ::testing::WithParamInterface<BadScheduleCase>
{
};

TEST_P(BadScheduleTest, IsToldAndNotAppliedSoTheRunRecordsAroundTheClock)
{
    const BadScheduleCase& c = GetParam();
    {
        vcl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(std::string("\\") + ProgramKey + "\\Schedule", true));
        for (const auto& [name, value] : c.values)
            registry.WriteString(name, value);
    }
    TMainForm& f = startAt("2024-03-05 03:00:00");
    ASSERT_THAT(dialogs.texts(), SizeIs(1));
    EXPECT_THAT(dialogs.texts()[0],
                HasSubstr("The recording schedule in the settings cannot be used"));
    EXPECT_THAT(dialogs.texts()[0], HasSubstr(c.problem));
    EXPECT_THAT(events.containing(c.problem), Not(IsEmpty()));
    EXPECT_THAT(log.opened, ElementsAreArray({"20240305_03.AVI"}));
    EXPECT_THAT(banner(), HasSubstr("The recording schedule of the settings is not applied"));
    EXPECT_THAT(banner(), HasSubstr(c.problem));
    // The dialog shows what is wrong, for the user to mend.
    EXPECT_EQ(f.StoredRecordingSchedule().problem.find(c.problem) != std::string::npos, true);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BadScheduleTest,
    ::testing::Values(
        BadScheduleCase{"NoTime",
                        {{"Enabled", "1"},
                         {"Monday", "7-19"},
                         {"Tuesday", ""},
                         {"Wednesday", ""},
                         {"Thursday", ""},
                         {"Friday", ""},
                         {"Saturday", ""},
                         {"Sunday", ""}},
                        "Monday: \"7-19\" is no span"},
        BadScheduleCase{"EnabledIsAWord", {{"Enabled", "yes"}}, "\"Enabled\" is \"yes\""},
        BadScheduleCase{
            "ADayMissing", {{"Enabled", "1"}, {"Monday", "07:00-19:00"}}, "Tuesday is missing"}));

TEST_F(ScheduledRunTest, TheDialogWritesTheScheduleAndARunPausesAtOnce)
{
    TMainForm& f = startAt("2024-03-05 20:00:00");
    ASSERT_THAT(log.opened, ElementsAreArray({"20240305_20.AVI"}));
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        auto* dialog = static_cast<TScheduleDialog*>(request.dialog);
        EXPECT_EQ(request.dialogName, "ScheduleDialog");
        EXPECT_FALSE(dialog->Days[0]->isEnabled()) << "off: the days wait for the check box";
        dialog->Enabled->setChecked(true);
        dialog->Days[0]->setText("07:00-19:00 ");
        dialog->findChild<QPushButton*>("CopyMonday")->click();
        dialog->Days[6]->setText("");
        return static_cast<int>(vcl::mrOk);
    });
    // The window's menu item, as its shortcut or a right click would trigger it.
    ASSERT_EQ(f.PopupMenu1->Count(), 1);
    EXPECT_EQ(f.PopupMenu1->Item(0)->text().toStdString(), "Schedule...");
    EXPECT_EQ(f.PopupMenu1->Item(0)->shortcut().toString().toStdString(), "Ctrl+H");
    f.PopupMenu1->Item(0)->trigger();

    EXPECT_EQ(banner(), "Paused by the schedule until 07:00");
    const StoredSchedule stored = ScheduleStore(ProgramKey).Read();
    EXPECT_TRUE(stored.Applies());
    EXPECT_EQ(stored.days[1], "07:00-19:00");
    EXPECT_EQ(stored.days[6], "");
    EXPECT_THAT(events.containing("Paused by the schedule at 2024-03-05 20:00"), SizeIs(1));
    advance(1h);
    EXPECT_THAT(log.opened, ElementsAreArray({"20240305_20.AVI"}));

    // Switched off again, the paused run records at once.
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        static_cast<TScheduleDialog*>(request.dialog)->Enabled->setChecked(false);
        return static_cast<int>(vcl::mrOk);
    });
    f.PopupMenu1->Item(0)->trigger();
    EXPECT_EQ(banner(), "");
    EXPECT_THAT(log.opened, ElementsAreArray({"20240305_20.AVI", "20240305_21.AVI"}));
    EXPECT_FALSE(ScheduleStore(ProgramKey).Read().enabled);
    EXPECT_EQ(ScheduleStore(ProgramKey).Read().days[2], "07:00-19:00") << "the spans are kept";
}

struct DialogCase
{
    const char* name;
    int day;
    const char* text;
    const char* problem;
};

void PrintTo(const DialogCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScheduleDialogTest : public ::testing::TestWithParam<DialogCase>
{
};

TEST_P(ScheduleDialogTest, OkTakesOnlyAScheduleThatReadsAndSaysWhatDoesNot)
{
    const DialogCase& c = GetParam();
    StoredSchedule stored;
    stored.enabled = true;
    TScheduleDialog dialog(stored);
    dialog.Days[0]->setText("07:00-19:00");
    dialog.Days[static_cast<std::size_t>(c.day)]->setText(c.text);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_THAT(dialog.Problem->text().toStdString(), HasSubstr(c.problem));
    // Corrected, it goes.
    dialog.Days[static_cast<std::size_t>(c.day)]->setText("08:00-09:00");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScheduleDialogTest,
    ::testing::Values(DialogCase{"HourTooLarge", 2, "25:00-26:00", "Wednesday: \"25:00-26:00\""},
                      DialogCase{"NoSpanAnywhere", 0, "", "no day has a span"}));

} // namespace
