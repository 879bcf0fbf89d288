// SPDX-License-Identifier: GPL-2.0-or-later
// The window as a profile runs it: the caption names the profile, the profile's camera is the one
// it closed with (before CAPTURE.INI's, after --device), and the state lapsecam status reads
// follows Start, the frames and Stop.
#include "support/station/StationTest.h"

#include "platform/avicap/drivers/CameraClaim.h"
#include "platform/vcl/TRegistry.h"
#include "station/Profile.h"
#include "station/ScheduleStore.h"
#include "station/StatusCommand.h"
#include "station/StatusReporter.h"
#include "support/avicap/drivers/FakeFrameDriver.h"
#include "support/vcl/EventLogCapture.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing_support::StationTest;

namespace {

// Runs the main form with test capture drivers on a simulated clock and checks which camera it
// opens, what it stores and what StationSnapshot() reports. A test sets the profile, CAPTURE.INI,
// the stored Device and the drivers first, since the form picks its camera as it is made. It then
// clicks, advances the clock and takes a new snapshot, as the one it holds does not follow the
// form. The current profile and CommandLineDevice are globals that outlive a test, so the
// destructor resets them.
class ProfileStationTest : public StationTest
{
protected:
    ~ProfileStationTest() override
    {
        Profile::SetCurrent(Profile());
        CommandLineDevice.reset();
    }

    static std::string storedDevice()
    {
        // A missing key and a missing value give different marks, so a failed comparison shows
        // which it was.
        vcl::TRegistry registry(KEY_READ);
        if (!registry.OpenKeyReadOnly("\\SOFTWARE\\Tavrel\\Vistrona"))
            return "<no key>";
        return registry.ValueExists("Device") ? registry.ReadString("Device") : "<none>";
    }
    static void storeDevice(const std::string& value)
    {
        vcl::TRegistry registry;
        // An ASSERT that fails here leaves this helper but not the test that called it.
        ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Tavrel\\Vistrona", true));
        registry.WriteString("Device", value);
    }
};

TEST_F(ProfileStationTest, TheCaptionNamesTheProfile)
{
    Profile::SetCurrent(Profile("garage"));
    installDrivers({{0, "Scripted Zero"}});
    EXPECT_EQ(createForm().Caption(), "garage - Scripted Zero");
}

TEST_F(ProfileStationTest, WithoutAProfileNothingIsStoredOrRead)
{
    places.root().write("windows/CAPTURE.INI", "[Settings]\nDefaultDeviceNumber=1\n");
    installDrivers({{0, "Scripted Zero"}, {1, "Scripted One"}});
    // Differs from CAPTURE.INI's 1, so the caption shows which of the two was read. The 0 still
    // there after the close shows that camera 1 was not written over it.
    storeDevice("0");
    EXPECT_EQ(createForm().Caption(), "Scripted One");
    form().Close();
    destroyForm();
    EXPECT_EQ(storedDevice(), "0");
}

TEST_F(ProfileStationTest, TheProfilesCameraIsTheOneItClosedWith)
{
    Profile::SetCurrent(Profile("garage"));
    places.root().write("windows/CAPTURE.INI", "[Settings]\nDefaultDeviceNumber=0\n");
    installDrivers({{0, "Scripted Zero"}, {1, "Scripted One"}, {3, "Scripted Three"}});
    // CAPTURE.INI says 0, so a 3 in the caption and in the stored value can come from here alone.
    CommandLineDevice = 3;
    EXPECT_EQ(createForm().Caption(), "garage - Scripted Three");
    form().Close(); // as the user or a signal ends the program
    destroyForm();
    EXPECT_EQ(storedDevice(), "3");
    // Next time without --device: the profile's own, not CAPTURE.INI's.
    CommandLineDevice.reset();
    // With CommandLineDevice empty and CAPTURE.INI at 0, driver 3 can come from the stored value
    // alone.
    EXPECT_EQ(createForm().Caption(), "garage - Scripted Three");
    EXPECT_EQ(DefaultDeviceOrigin(), "Device in " + Profile::Current().SettingsFile());
}

TEST_F(ProfileStationTest, AStoredDeviceThatIsNoDriverNumberIsPassedOverAndSaid)
{
    Profile::SetCurrent(Profile("garage"));
    places.root().write("windows/CAPTURE.INI", "[Settings]\nDefaultDeviceNumber=1\n");
    installDrivers({{0, "Scripted Zero"}, {1, "Scripted One"}});
    // No number, two digits, a negative number, and a driver number with a space after it. The
    // last would name driver 1, the same camera as CAPTURE.INI's, so there it is the log and not
    // the caption that shows it was refused.
    for (const char* bad : {"x", "12", "-1", "1 "}) {
        storeDevice(bad);
        // Made anew for each value, so that a message about one cannot count for the next, and
        // before the form, which reads Device as it is created.
        testing_support::EventLogCapture log;
        EXPECT_EQ(createForm().Caption(), "garage - Scripted One") << bad;
        EXPECT_THAT(log.containing(std::string("is \"") + bad + "\", not a driver number"),
                    testing::SizeIs(testing::Ge(1u)));
        destroyForm();
    }
}

TEST_F(ProfileStationTest, TheStateFollowsStartFramesAndStop)
{
    installTestPattern();
    TMainForm& f = createForm();
    StationState state = f.StationSnapshot();
    EXPECT_FALSE(state.Recording);
    EXPECT_EQ(state.Reason, "Start has not been pressed");

    click(f.BtStart);
    // At 500 ms a frame the fifth falls at 2500 ms and the sixth at 3000 ms, so 2600 ms gives 5
    // with room on both sides.
    advance(2600ms);
    state = f.StationSnapshot();
    EXPECT_TRUE(state.Recording);
    EXPECT_EQ(state.Reason, "");
    EXPECT_EQ(state.File, video() + "20240305_07.AVI");
    EXPECT_EQ(state.Folder, video());
    EXPECT_EQ(state.IntervalMs, 500);
    EXPECT_EQ(state.FramesThisHour, 5);
    EXPECT_GT(state.LastFrameBootMs, 0);
    EXPECT_GT(state.RunStartBootMs, 0);
    EXPECT_TRUE(FramesKeepComing(state, BootClockMs(), 0, false));

    click(f.BtStop);
    state = f.StationSnapshot();
    EXPECT_FALSE(state.Recording);
    EXPECT_EQ(state.Reason, "Stop was pressed");
    EXPECT_EQ(state.RunStartBootMs, 0);
}

TEST_F(ProfileStationTest, AStartRefusedAndAFailureAreInTheState)
{
    installTestPattern();
    TMainForm& f = createForm();
    f.EdCap->SetText("fast");
    click(f.BtStart);
    StationState state = f.StationSnapshot();
    EXPECT_FALSE(state.Recording);
    EXPECT_THAT(state.Reason, HasSubstr("Start was refused: "));
    EXPECT_THAT(state.Reason, HasSubstr("fast"));

    // A folder that cannot be made: the banner's cause is the state's reason and its failure.
    places.root().write("blocked", "");
    // A valid interval again, so that the folder is the one thing wrong: blocked is a file, and no
    // folder can be made inside it.
    f.EdCap->SetText("500");
    f.EdFolder->SetText(places.root() / "blocked/inside/");
    click(f.BtStart);
    advance(1000ms);
    state = f.StationSnapshot();
    // Unlike a refused Start, a folder that fails leaves the run on, so Recording alone does not
    // tell that pictures are being saved.
    EXPECT_TRUE(state.Recording);
    EXPECT_FALSE(state.Reason.empty());
    EXPECT_EQ(state.LastFailure, state.Reason);
    EXPECT_GT(state.LastFailureWallMs, 0);
}

// A camera another program records: the banner and the state say so, not only "no camera", and
// the roll-over opens it once it is free.
TEST_F(ProfileStationTest, ACameraAnotherProgramRecordsIsNamedOnTheBannerUntilItIsFree)
{
    auto camera = std::make_shared<avicap::FakeFrameDriver>("USB Camera");
    // The claim goes by this key: a claim on the same key, held by the test itself, plays the
    // other program.
    camera->key = "v4l2:81:0";
    std::array<std::shared_ptr<avicap::CaptureDriver>, avicap::MaxDrivers> drivers{};
    drivers[0] = camera;
    avicap::DriverList::instance().installForTest(drivers);
    auto other = std::make_unique<avicap::CameraClaim>(camera->key);
    ASSERT_TRUE(other->holds());
    TMainForm& f = createForm("2024-03-05 07:58:00");
    click(f.BtStart);
    advance(2s);
    EXPECT_THAT(f.VideoCap1->BannerText(),
                HasSubstr("no camera is open (capture driver 0, DefaultDeviceNumber in "));
    EXPECT_THAT(f.VideoCap1->BannerText(),
                HasSubstr("): Cannot connect \"USB Camera\": the camera is being recorded by "
                          "lapsecam, process "));
    EXPECT_THAT(f.StationSnapshot().Reason, HasSubstr("the camera is being recorded by"));
    // The refusal comes before the driver is connected, so the busy camera has not been touched.
    EXPECT_EQ(camera->connects, 0);

    other.reset();
    // 07:58:00 plus 2 s and 4 min is 08:02:02, about a minute past the roll-over.
    advance(4min); // the roll-over at 08:01:01 opens it
    EXPECT_EQ(camera->connects, 1);
    EXPECT_EQ(f.VideoCap1->BannerText(), "");
    EXPECT_EQ(f.StationSnapshot().Reason, "");
}

// Outside the schedule's spans the run is paused: no frames, and nothing for a monitor or the
// watchdog to act on.
TEST_F(ProfileStationTest, ARunPausedByTheScheduleIsNeitherStaleNorHung)
{
    StoredSchedule stored;
    stored.enabled = true;
    // The same span for the whole week, so a run started at 09:00 is outside it whatever the
    // weekday.
    stored.days.fill("07:00-08:00");
    ScheduleStore("Software\\lapsecam").Write(stored);
    installTestPattern();
    TMainForm& f = createForm("2024-03-05 09:00:00");
    click(f.BtStart);
    advance(5s);
    const StationState state = f.StationSnapshot();
    // A paused run still counts as recording; Paused is what tells it from a running one. The
    // verdict below is Stopped all the same.
    EXPECT_TRUE(state.Recording);
    EXPECT_TRUE(state.Paused);
    EXPECT_THAT(state.Reason, testing::StartsWith("Paused by the schedule until "));
    EXPECT_TRUE(StatusReporter::Healthy(state, BootClockMs()));
    EXPECT_EQ(JudgeStatus(state, true, state.WrittenBootMs, true).Exit, StatusExit::Stopped);
}

} // namespace
