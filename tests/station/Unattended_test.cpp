// SPDX-License-Identifier: GPL-2.0-or-later
// Unattended recording: a run that cannot write says why on the picture and in the event log,
// once per cause; it opens its file as soon as it can; the disk reserve keeps room by deleting
// the oldest of the program's own recordings; a missing camera gives one box per Start and is
// tried again at each roll-over.
#include "support/station/StationTest.h"

#include "platform/vcl/Application.h"
#include "platform/win/services/FolderClaim.h"
#include "platform/win/services/IoWorker.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/drivers/FakeFrameDriver.h"
#include "support/vcl/EventLogCapture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing_support::EventLogCapture;
using testing_support::StationTest;
namespace fs = std::filesystem;

namespace {

// Drives the recording window against scripted or fake capture drivers and a simulated clock, then
// checks the banner, the event log, the error boxes and the files of a run that meets an obstacle.
// Tests create the form, often at a given time, arrange a failure, click Start and let time pass
// with advance, which makes the frame timer tick and the hour roll over. Through the driver's
// message callback, leaveFiles creates the files a recording would leave, and reportError supplies
// the reason for a failure before the failing call is over.
class UnattendedTest : public StationTest
{
protected:
    // The form goes while the driver's callback can still reach the members below.
    ~UnattendedTest() override { destroyForm(); }

    std::string banner() { return form().VideoCap1->BannerText(); }
    int frames() { return driver().count(WM_CAP_SINGLE_FRAME); }
    // True while a run is on, whether or not frames reach a file: Start is disabled and the frame
    // timer runs. Tests pair it with the banner to show that a failure did not end the run.
    bool recording() { return !form().BtStart->Enabled() && form().Timer1->Enabled(); }

    // Tells the station, as the capture service does, why the message now being handled failed.
    void reportError(const std::string& text, int id = 0)
    {
        TVideoCap* picture = form().VideoCap1;
        // On failure this returns from the helper alone, so the empty handler below is not called;
        // the calling test goes on, marked as failed.
        ASSERT_TRUE(picture->OnError());
        picture->OnError()(picture, id, text);
    }

    // The driver leaves a file for every recording it opens, as the capture service does.
    void leaveFiles()
    {
        // Replaces any onMessage callback set before. onFrame is looked up at each frame message,
        // so a test may set or clear it after this call.
        driver().onMessage = [this](const avicap::ScriptedDriver::Message& m) {
            // The name arrives in a message of its own before the open, so it is kept until then.
            if (m.message == WM_CAP_FILE_SET_CAPTURE_FILEA)
                m_captureFile = m.text;
            // A file that is already there keeps its content. A new one gets four bytes, which is
            // enough for tests that only ask whether it exists.
            if (m.message == WM_CAP_SINGLE_FRAME_OPEN && !fs::exists(m_captureFile))
                std::ofstream(m_captureFile) << "RIFF";
            if (onFrame && m.message == WM_CAP_SINGLE_FRAME)
                onFrame();
        };
    }

    void put(const std::string& name) { places.root().write("video/" + name, "old"); }
    bool exists(const std::string& name) { return fs::exists(video() + name); }

    std::function<void()> onFrame;
    EventLogCapture log;

private:
    std::string m_captureFile;
};

TEST_F(UnattendedTest, AFileThatCannotBeOpenedIsShownLoggedOnceAndTriedAgainAtEveryTick)
{
    TMainForm& f = createForm("2024-03-05 07:45:10");
    driver().respond(WM_CAP_SINGLE_FRAME_OPEN, 0);
    driver().onMessage = [this](const avicap::ScriptedDriver::Message& m) {
        // The reason is reported only while Timer1 is off, which is during Start's own attempt.
        // The ticks fail without one, and that difference gives the second log line below.
        if (m.message == WM_CAP_SINGLE_FRAME_OPEN && form().Timer1->Enabled() == false)
            reportError("Cannot open " + video() + "20240305_07.AVI: Read-only file system");
    };
    click(f.BtStart);
    EXPECT_TRUE(recording());
    EXPECT_EQ(banner(),
              "Not recording: cannot open " + video() + "20240305_07.AVI: Read-only file system");
    // At a frame every 500 ms, 2 s makes four ticks. Each tries the open again and, since it
    // fails, asks for no frame.
    advance(2s);
    EXPECT_EQ(driver().count(WM_CAP_SINGLE_FRAME_OPEN), 5); // Start and four ticks
    EXPECT_EQ(frames(), 0);
    EXPECT_EQ(f.Label5->Caption(), "Captured frames: 0");
    EXPECT_THAT(errorBoxes(), IsEmpty());
    // The later ticks gave no reason: a change of cause, logged once more, and no more.
    EXPECT_THAT(log.containing("Not recording into " + video() + "20240305_07.AVI"), SizeIs(2));

    // From here the open succeeds: the sixth attempt and the first frame fall in the same tick,
    // and the banner goes with them.
    driver().respond(WM_CAP_SINGLE_FRAME_OPEN, 1);
    advance(500ms);
    EXPECT_EQ(driver().count(WM_CAP_SINGLE_FRAME_OPEN), 6);
    EXPECT_EQ(frames(), 1);
    EXPECT_EQ(f.Label5->Caption(), "Captured Frames: 1");
    EXPECT_EQ(banner(), "");
    advance(1s);
    EXPECT_EQ(driver().count(WM_CAP_SINGLE_FRAME_OPEN), 6); // open stays open
    // The line that ends the gap carries its tally: 5, equal to the failed opens with Start's
    // included.
    EXPECT_THAT(log.containing("Recording into " + video() + "20240305_07.AVI again"),
                ElementsAre(HasSubstr("5 frame requests did not reach a file")));
}

TEST_F(UnattendedTest, AFrameThatFailsIsShownUntilAFrameIsWrittenAgainAndStopClearsIt)
{
    TMainForm& f = createForm("2024-03-05 07:45:10");
    click(f.BtStart);
    advance(500ms);
    driver().respond(WM_CAP_SINGLE_FRAME, 0);
    // Installed after the first frame, when the file is already open, so only the onFrame part of
    // the callback matters in this test.
    leaveFiles();
    onFrame = [this] { reportError("Cannot capture a frame from \"Cam\": No such device"); };
    // Six ticks fail, all with the same reason. That is why one log line covers them and the count
    // stays at the one frame written before.
    advance(3s);
    EXPECT_EQ(banner(), "Not recording: cannot capture a frame from \"Cam\": No such device");
    EXPECT_THAT(log.containing("lapsecam.recording: Not recording into"), SizeIs(1));
    EXPECT_EQ(f.Label5->Caption(), "Captured Frames: 1");
    click(f.BtStop);
    EXPECT_EQ(banner(), "");
    EXPECT_THAT(log.containing("Recording stopped"), SizeIs(1));
    EXPECT_THAT(log.containing("Recording started into " + video() +
                               "20240305_07.AVI, a frame "
                               "every 500 ms"),
                SizeIs(1));
}

TEST_F(UnattendedTest, WithoutCameraTheBannerNamesTheDeviceAndCaptureIniWithOneBoxPerStart)
{
    installDrivers({});
    TMainForm& f = createForm();
    // Drops whatever boxes creating the window raised, so that the check below counts from Start
    // alone.
    dialogs.clear();
    click(f.BtStart);
    // Twenty ticks pass without a camera; the box and the log line must each come once, not twenty
    // times.
    advance(10s);
    EXPECT_THAT(errorBoxes(), ElementsAre("Driver not Open."));
    const std::string cause =
        "no camera is open (capture driver 0, DefaultDeviceNumber in " + CaptureIniPath() + ")";
    EXPECT_EQ(banner(), "Not recording: " + cause);
    EXPECT_THAT(log.containing(cause), SizeIs(1));
    EXPECT_THAT(CaptureIniPath(), HasSubstr("CAPTURE.INI"));
}

TEST_F(UnattendedTest, WithoutCameraTheRollOverKeepsTheBannerAndStopEndsTheRunAndItsClaim)
{
    installDrivers({});
    TMainForm& f = createForm("2024-03-05 10:59:00");
    click(f.BtStart);
    // Ends at 11:01:01, by which time the run has moved on to the file of hour 11.
    advance(2min + 1s);
    const std::string cause =
        "no camera is open (capture driver 0, DefaultDeviceNumber in " + CaptureIniPath() + ")";
    EXPECT_EQ(banner(), "Not recording: " + cause);
    EXPECT_THAT(log.containing("Rolled over to " + video() + "20240305_11.AVI"), SizeIs(1));
    EXPECT_THAT(log.containing("roll-over failed"), IsEmpty());
    EXPECT_THAT(log.containing("Recording stopped"), IsEmpty());
    EXPECT_THAT(log.containing(cause), SizeIs(1));
    EXPECT_TRUE(recording());
    // With the log emptied here, the list below is the whole record of Stop, in order: the end of
    // the gap, the end of the run, the release of the folder.
    log.clear();
    click(f.BtStop);
    vcl::Application->ProcessMessages(); // the claim is looked at once Stop is over
    EXPECT_EQ(banner(), "");
    EXPECT_THAT(log.lines(),
                ElementsAre(HasSubstr("The run ended while not recording (" + cause + ")"),
                            "lapsecam.recording: Recording stopped",
                            "lapsecam.recording: Released the folder " + video()));
    // Taking the claim anew succeeds, which shows that the run gave up its own.
    EXPECT_TRUE(win::FolderClaim(video()).holds());
}

// A camera that could not be opened when the window came up: not installed, or refusing.
class CameraBackTest : public UnattendedTest, public ::testing::WithParamInterface<bool>
{
protected:
    bool installedLater() const { return GetParam(); }
};

TEST_P(CameraBackTest, TheRollOverOpensItOnceItCanAndTheRunRecordsAgain)
{
    // The two cases differ only in why the window's first connect fails: the driver list is empty,
    // or the driver turns the connect down. Either cause is lifted before Start, so the camera is
    // available for the whole run but still closed.
    if (installedLater())
        installDrivers({});
    else
        driver().failConnect();
    TMainForm& f = createForm("2024-03-05 10:59:00");
    if (installedLater())
        installDrivers({{0, "Cam"}});
    else
        driver().respond(WM_CAP_DRIVER_CONNECT, 1);
    dialogs.clear();
    // The user's Start opens no driver, as designed: only the box of its first tick.
    click(f.BtStart);
    // Ticks fall at 10:59:00.5 and 10:59:01, and only the first of them raises the box.
    advance(1s);
    EXPECT_THAT(errorBoxes(), ElementsAre("Driver not Open."));
    EXPECT_FALSE(f.VideoCap1->DriverOpen());
    EXPECT_EQ(frames(), 0);

    advance(2min); // the roll-over at 11:01:01
    // The roll-over makes up for what failed when the window was created: it connects the driver,
    // turns on the preview and puts the driver's name in the caption.
    EXPECT_TRUE(f.VideoCap1->DriverOpen());
    EXPECT_TRUE(f.VideoCap1->VideoPreview());
    EXPECT_EQ(f.Caption(), driver().describe().name);
    EXPECT_THAT(captureFiles(), ElementsAre(video() + "20240305_11.AVI"));
    advance(1s);
    // The frame timer keeps its pace through the roll-over: the frame due at 11:01:01 is the
    // new file's first.
    EXPECT_EQ(frames(), 3);
    EXPECT_EQ(f.Label5->Caption(), "Captured Frames: 3");
    EXPECT_EQ(banner(), "");
    EXPECT_THAT(log.containing("lapsecam.camera: Opened capture driver 0 at the roll-over"),
                SizeIs(1));
    EXPECT_THAT(log.containing("Recording into " + video() + "20240305_11.AVI again"), SizeIs(1));
    // Still the single box from the first tick: opening the camera at the roll-over adds none.
    EXPECT_THAT(errorBoxes(), ElementsAre("Driver not Open."));
    EXPECT_TRUE(recording());
}

INSTANTIATE_TEST_SUITE_P(NotInstalledOrRefusing, CameraBackTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "InstalledLater" : "ConnectRefusedFirst";
                         });

TEST_F(UnattendedTest, HeadlessTheRollOverOpensTheCameraWithoutAPicture)
{
    installDrivers({});
    TMainForm& f = createForm("2024-03-05 10:59:00");
    f.widget()->setUpdatesEnabled(false); // as --headless leaves the window
    installDrivers({{0, "Cam"}});
    click(f.BtStart);
    advance(2min + 1s);
    EXPECT_TRUE(f.VideoCap1->DriverOpen());
    // The preview stays off because the widget takes no updates. Frames do not depend on it, as
    // the count below shows.
    EXPECT_FALSE(f.VideoCap1->VideoPreview());
    advance(1s);
    EXPECT_EQ(frames(), 3); // 11:01:01, 11:01:01.5 and 11:01:02
}

TEST_F(UnattendedTest, ARollOverThatStillFindsNoCameraChangesNothingAndLogsNothingNew)
{
    installDrivers({});
    TMainForm& f = createForm("2024-03-05 10:59:00");
    click(f.BtStart);
    // Lets the first tick raise its box and log its cause, so that the log, once cleared, holds
    // only what the roll-overs add.
    advance(1s);
    log.clear();
    // Runs to 12:59:01, which takes in hours 11 and 12 but not 13. The list is exact, so a
    // repeated line about the missing camera would fail the test.
    advance(2h);
    EXPECT_THAT(log.lines(),
                ElementsAre(HasSubstr("Rolled over to " + video() + "20240305_11.AVI"),
                            HasSubstr("Rolled over to " + video() + "20240305_12.AVI")));
    EXPECT_FALSE(f.VideoCap1->DriverOpen());
    EXPECT_EQ(f.VideoCap1->DriverIndex(), -1);
    EXPECT_EQ(f.Caption(), "Video Capture");
    EXPECT_TRUE(recording());
}

TEST_F(UnattendedTest, ACameraThatCannotBeOpenedIsLoggedWithItsNumberAndReason)
{
    // Driver 1 is installed as well, yet the log must name driver 0 alone: a refused connect does
    // not lead on to the next driver.
    installDrivers({{0, "Scripted Zero"}, {1, "Scripted One"}});
    driver(0).failConnect();
    createForm();
    EXPECT_THAT(errorBoxes(), ElementsAre("Can not connect capture driver with capture window."));
    EXPECT_THAT(log.lines(), ElementsAre("lapsecam.camera: Cannot open capture driver 0: Can not "
                                         "connect capture driver with capture window"));
    // The first form goes before the log is cleared, so nothing it logs on its way out can reach
    // the second check.
    destroyForm();
    log.clear();
    // The variable and the file must agree on 3, a number missing from the installed drivers 0 and
    // 1. This gives the message for an absent driver instead of the one for a refused connect.
    DefaultDevice = 3;
    places.root().write("windows/CAPTURE.INI", "[Settings]\nDefaultDeviceNumber=3\n");
    createForm();
    EXPECT_THAT(log.lines(), ElementsAre("lapsecam.camera: No capture driver 3 is installed "
                                         "(DefaultDeviceNumber in " +
                                         CaptureIniPath() +
                                         "): Can not connect capture driver with capture window"));
}

TEST_F(UnattendedTest, TheReserveDeletesTheOldestOwnRecordingsOnePerTickNeverTheCurrentOrTheUsers)
{
    // Only two of these four may be deleted: notes.txt is not named like a recording, and
    // 20240301_02.avi has its extension in lower case.
    for (const char* name : {"20240301_00.AVI", "20240301_01.AVI", "notes.txt", "20240301_02.avi"})
        put(name);
    fs::create_directory(video() + "20240301_03.AVI"); // a folder of that name is not a recording
    // The answer stays the same whatever is deleted, so every tick finds too little room and takes
    // the next file. 5 % of 1024 MiB is 51.20 MiB, against 10 MiB free.
    DiskReserve::SetSpaceProbe([](const std::string&) {
        return TDiskSpace{1ull << 30, 10ull << 20}; // 10 MiB free, the reserve is 5 % of 1 GiB
    });
    TMainForm& f = createForm("2024-03-05 07:45:10");
    leaveFiles();
    // Must be set before the click, because Start asks what to do with the recordings it finds.
    dialogs.answer(vcl::mrNo); // the folder's recordings join the rotation
    click(f.BtStart);
    advance(500ms);
    EXPECT_FALSE(exists("20240301_00.AVI"));
    EXPECT_TRUE(exists("20240301_01.AVI"));
    advance(500ms);
    EXPECT_FALSE(exists("20240301_01.AVI"));
    // Ten more ticks with nothing left to delete. The shortage alone does not stop the run: 6 s at
    // 500 ms give the 12 frames expected below.
    advance(5s);
    EXPECT_TRUE(exists("notes.txt"));
    EXPECT_TRUE(exists("20240301_02.avi"));
    EXPECT_TRUE(exists("20240305_07.AVI"));
    EXPECT_TRUE(recording());
    EXPECT_EQ(frames(), 12);
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_EQ(banner(), ""); // frames still reach the file
    // The order counts: hour 00 goes before hour 01, the older first.
    EXPECT_THAT(log.containing("to make room"),
                ElementsAre(HasSubstr(video() + "20240301_00.AVI"),
                            HasSubstr(video() + "20240301_01.AVI")));
    // All twelve ticks meet the same shortage, yet only three lines tell of it.
    EXPECT_THAT(log.containing("10.00 MiB free, the reserve is 51.20 MiB"), SizeIs(3));
    EXPECT_THAT(log.containing("none of this program's recordings is left"), SizeIs(1));
    // Deleted entries leave the rotation; the current hour stays in it, and the user's files
    // never joined it.
    EXPECT_EQ(f.RecordedFiles().Count(), 1);
    EXPECT_EQ(f.RecordedFiles()[0], video() + "20240305_07.AVI");
}

// The first failing tick deletes the old recording and leaves the banner blank. The second finds
// nothing but the current file, which is not up for deletion, and only then does the banner report
// a full disk.
TEST_F(UnattendedTest, AFrameFailingForLackOfSpaceDeletesOneAndOnlyWithNoneLeftSaysTheDiskIsFull)
{
    put("20240301_00.AVI");
    TMainForm& f = createForm("2024-03-05 07:45:10");
    leaveFiles();
    dialogs.answer(vcl::mrNo);
    click(f.BtStart);
    driver().respond(WM_CAP_SINGLE_FRAME, 0);
    const std::string full =
        "Cannot write to " + video() + "20240305_07.AVI: No space left on device";
    onFrame = [&] { reportError(full, IDS_CAP_NODISKSPACE); };
    advance(500ms);
    EXPECT_FALSE(exists("20240301_00.AVI"));
    EXPECT_EQ(banner(), "");
    advance(500ms);
    EXPECT_EQ(banner(), "Not recording: the disk is full and none of this program's recordings "
                        "is left to delete (" +
                            full + ")");
    driver().respond(WM_CAP_SINGLE_FRAME, 1);
    // The callback refers to the local text above, so it must go before this test returns. It
    // would also report an error for the frame that now succeeds.
    onFrame = nullptr;
    advance(500ms);
    EXPECT_EQ(banner(), "");
    // The two failed ticks do not count; 1 is the frame just written.
    EXPECT_EQ(f.Label5->Caption(), "Captured Frames: 1");
}

// The capture service tells a full disk by its number, whatever its text says.
TEST_F(UnattendedTest, OnlyAFailureNumberedAsAFullDiskDeletesAnOldRecording)
{
    struct Case
    {
        int id;
        std::string cause;
        bool deletes;
    };
    // Number and text are crossed on purpose. "No space left on device" deletes under the
    // disk-full number but not under 0, while "Disk quota exceeded" deletes through its number
    // alone.
    const std::vector<Case> cases = {
        {IDS_CAP_NODISKSPACE, "No space left on device", true},
        {IDS_CAP_NODISKSPACE, "Disk quota exceeded", true},
        {0, "No space left on device", false},
        {0, "Input/output error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.cause);
        // Written anew for each case, since the case before may have deleted it.
        put("20240301_00.AVI");
        TMainForm& f = createForm("2024-03-05 07:45:10");
        leaveFiles();
        dialogs.answer(vcl::mrNo);
        click(f.BtStart);
        driver().respond(WM_CAP_SINGLE_FRAME, 0);
        onFrame = [&] {
            reportError("Cannot write to " + video() + "20240305_07.AVI: " + c.cause, c.id);
        };
        advance(500ms);
        EXPECT_EQ(exists("20240301_00.AVI"), !c.deletes);
        // The callback holds a reference to this pass's c, so it is dropped before the pass ends.
        onFrame = nullptr;
        click(f.BtStop);
        // The form goes before its files. Both files are then removed so that the next Start finds
        // the same folder; fs::remove accepts a file that is already gone.
        destroyForm();
        fs::remove(video() + "20240301_00.AVI");
        fs::remove(video() + "20240305_07.AVI");
    }
}

TEST_F(UnattendedTest, StartIntoAFolderWhoseParentIsMissingRecordsOnceTheParentIsThere)
{
    installTestPattern();
    TMainForm& f = createForm("2024-03-05 07:45:10");
    const std::string folder = places.root() / "usb/lapse/";
    const std::string file = folder + "20240305_07.AVI";
    f.EdFolder->SetText(folder);
    click(f.BtStart);
    EXPECT_TRUE(recording());
    EXPECT_EQ(banner(), "Not recording: cannot open " + file + ": No such file or directory");
    advance(2s);
    // Start and four ticks fail for the same reason, hence one line. In the first test the reason
    // changed after Start, which made two.
    EXPECT_THAT(log.containing("Not recording into " + file + ": Cannot open " + file +
                               ": No such file or directory"),
                SizeIs(1));
    EXPECT_EQ(f.Label5->Caption(), "Captured frames: 0");

    places.root().mkdir("usb"); // the disk is mounted; the folder on it is made by the retry
    // The first retry creates the folder and the file and writes a frame in the same tick, so
    // three ticks give three frames.
    advance(1500ms);
    EXPECT_EQ(banner(), "");
    EXPECT_EQ(f.Label5->Caption(), "Captured Frames: 3");
    EXPECT_THAT(log.containing("Opened new file " + file), SizeIs(1));
    click(f.BtStop);
    // Read after Stop, when the file is finished. The requests made before the mount left no
    // frames in it.
    EXPECT_EQ(testing_support::probeVideo(file).readFrames, 3);
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

TEST_F(UnattendedTest, ClosingTheWindowWhileRecordingIsLoggedAsTheRunsEnd)
{
    TMainForm& f = createForm();
    f.Show();
    click(f.BtStart);
    advance(1s);
    // Stop is not clicked: closing ends the run by itself and adds its reason to the usual line.
    f.Close();
    EXPECT_THAT(log.containing("lapsecam.recording: Recording stopped: the window closes"),
                SizeIs(1));
}

TEST_F(UnattendedTest, RollOversAreLoggedAsSuchNotAsStopsAndStarts)
{
    TMainForm& f = createForm("2024-03-05 07:59:00");
    click(f.BtStart);
    // Runs to 08:01:02, past one change of hour, so one roll-over is due.
    advance(2min + 2s);
    EXPECT_THAT(log.containing("Rolled over to " + video() + "20240305_08.AVI"), SizeIs(1));
    EXPECT_THAT(log.containing("Recording started"), SizeIs(1));
    EXPECT_THAT(log.containing("Recording stopped"), IsEmpty());
    EXPECT_TRUE(recording());
    (void)f;
}

TEST_F(UnattendedTest, ARollOverThatFailsIsLoggedWithItsCauseAndClearsTheBanner)
{
    TMainForm& f = createForm("2024-03-05 07:59:00");
    // Makes a banner stand from the start; without one, finding it blank at the end would prove
    // nothing.
    driver().respond(WM_CAP_SINGLE_FRAME_OPEN, 0);
    click(f.BtStart);
    EXPECT_NE(banner(), "");
    // Changed in the middle of the run, the field does no harm until the roll-over reads it as a
    // number.
    f.EdCap->SetText("fast");
    advance(2min + 2s);
    EXPECT_THAT(errorBoxes(), ElementsAre("'fast' is not a valid integer value."));
    EXPECT_THAT(log.containing("lapsecam.recording: The roll-over failed: 'fast' is not a valid "
                               "integer value"),
                SizeIs(1));
    EXPECT_EQ(banner(), ""); // the run is over
    EXPECT_TRUE(f.BtStart->Enabled());
}

TEST_F(UnattendedTest, ACameraLostWhileRecordingIsShownUntilItIsBackAndFramesGoOn)
{
    auto camera = std::make_shared<avicap::FakeFrameDriver>("USB Camera");
    // The list has a fixed number of slots; those left empty hold no driver.
    std::array<std::shared_ptr<avicap::CaptureDriver>, avicap::MaxDrivers> drivers{};
    drivers[0] = camera;
    avicap::DriverList::instance().installForTest(drivers);
    TMainForm& f = createForm("2024-03-05 07:45:10");
    const std::string file = video() + "20240305_07.AVI";
    click(f.BtStart);
    advance(1s);
    EXPECT_EQ(f.Label5->Caption(), "Captured Frames: 2");
    camera->lose("Cannot read /dev/video0: No such device");
    // Four ticks fail for one cause, which gives one line about the camera and one about the
    // recording.
    advance(2s);
    EXPECT_EQ(banner(), "Not recording: cannot capture a frame from \"USB Camera\": Cannot read "
                        "/dev/video0: No such device");
    EXPECT_THAT(log.containing("lapsecam.camera: Camera \"USB Camera\" lost"), SizeIs(1));
    EXPECT_THAT(log.containing("Not recording into " + file), SizeIs(1));
    camera->comeBack();
    advance(1s);
    EXPECT_EQ(banner(), "");
    // Two frames before the loss and two after it. The failed ticks add nothing, and the count
    // read from the file below must agree.
    EXPECT_EQ(f.Label5->Caption(), "Captured Frames: 4");
    EXPECT_THAT(log.containing("lapsecam.camera: Camera \"USB Camera\" is back"), SizeIs(1));
    click(f.BtStop);
    EXPECT_EQ(testing_support::probeVideo(file).readFrames, 4);
}

// A folder that cannot take the hour's file (a missing parent is the test above): what the
// banner says, and what puts it right.
struct UnusableFolder
{
    // Also ends the name of the generated test, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    const char* cause;                            // the end of the banner's text
    std::function<void(const std::string&)> make; // given the recording folder
    // Takes away the obstacle that make put there, while the run goes on; it is given the same
    // folder.
    std::function<void(const std::string&)> mend;
};

// GoogleTest finds this by the argument's type when it prints a parameter. Without it, the output
// would show the object's raw bytes.
void PrintTo(const UnusableFolder& c, std::ostream* os)
{
    *os << c.name;
}

class UnusableFolderTest : public UnattendedTest,
                           public ::testing::WithParamInterface<UnusableFolder>
{
};

TEST_P(UnusableFolderTest, IsShownWithItsCauseAndRecordingStartsOnceItIsMended)
{
    const UnusableFolder& c = GetParam();
    installTestPattern();
    const std::string folder = places.root() / "disk/lapse/";
    // The parent exists, so what make puts there is the only obstacle.
    fs::create_directories(places.root() / "disk");
    c.make(folder);
    TMainForm& f = createForm("2024-03-05 07:45:10");
    f.EdFolder->SetText(folder);
    click(f.BtStart);
    advance(1s);
    EXPECT_TRUE(recording());
    // Only the two ends of the text are checked; the part between may differ from case to case.
    EXPECT_THAT(banner(), ::testing::StartsWith("Not recording: cannot "));
    EXPECT_THAT(banner(), ::testing::EndsWith(c.cause));
    EXPECT_THAT(log.containing("Not recording into " + folder + "20240305_07.AVI"), SizeIs(1));
    EXPECT_THAT(errorBoxes(), IsEmpty());
    c.mend(folder);
    advance(1s);
    EXPECT_EQ(banner(), "");
    // Both ticks after the mending write a frame, so the run recovers without a new Start.
    EXPECT_EQ(f.Label5->Caption(), "Captured Frames: 2");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableFolderTest,
    ::testing::Values(UnusableFolder{"FolderIsAFile", "Not a directory",
                                     [](const std::string& folder) {
                                         // Cuts the trailing slash, since a path that ends in one
                                         // cannot name a plain file.
                                         std::ofstream(folder.substr(0, folder.size() - 1))
                                             << "a file";
                                     },
                                     [](const std::string& folder) {
                                         fs::remove(folder.substr(0, folder.size() - 1));
                                     }},
                      UnusableFolder{"HourIsAFolder", "Is a directory",
                                     [](const std::string& folder) {
                                         // Creates the recording folder too. Mending takes away
                                         // only the inner folder, which is still empty, as
                                         // fs::remove requires.
                                         fs::create_directories(folder + "20240305_07.AVI");
                                     },
                                     [](const std::string& folder) {
                                         fs::remove(folder + "20240305_07.AVI");
                                     }}),
    [](const ::testing::TestParamInfo<UnusableFolder>& info) { return info.param.name; });

TEST_F(UnattendedTest, ANameOverTheLengthLimitIsShownAndNeverCut)
{
    installTestPattern();
    TMainForm& f = createForm("2024-03-05 07:45:10");
    // A single folder name of 300 letters. The log line below must contain all of them, so a
    // shortened name would fail the test.
    const std::string folder = video() + std::string(300, 'n') + "/";
    f.EdFolder->SetText(folder);
    click(f.BtStart);
    advance(1s);
    EXPECT_TRUE(recording());
    EXPECT_THAT(banner(), ::testing::StartsWith("Not recording: cannot open the capture file: "
                                                "its name is "));
    EXPECT_THAT(log.containing("Not recording into " + folder + "20240305_07.AVI"), SizeIs(1));
}

} // namespace

TEST_F(UnattendedTest, AnOldFileOfAnotherFormatIsConvertedWhileRecordingWithItsProgressOnThePicture)
{
    installTestPattern();
    TMainForm& f = createForm("2024-03-05 07:45:10");
    const std::string file = video() + "20240305_07.AVI";
    // Makes six uncompressed BGR24 frames under the very name that the run starting at 07:45 will
    // use, so Start meets a file in another format.
    ASSERT_TRUE(testing_support::runCommand(
        "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=2", "-frames:v",
                   "6", "-c:v", "rawvideo", "-pix_fmt", "bgr24", file}));
    dialogs.answer(vcl::mrNo); // the file found at the first Start is kept
    click(f.BtStart);
    EXPECT_TRUE(recording());
    EXPECT_EQ(banner(), "Converting the recording in " + file + " to the new format");
    advance(1s); // two frames, held while the conversion runs
    // Waits for the worker's queued jobs, so that the checks below do not race with the
    // conversion.
    win::IoWorker::instance().drain();
    EXPECT_EQ(banner(), "");
    EXPECT_THAT(log.containing("is converted: 6 frames"), SizeIs(1));
    advance(500ms);
    click(f.BtStop);
    const auto video = testing_support::probeVideo(file);
    // 6 converted frames, 2 held during the conversion and 1 from the last 500 ms make 9, all in
    // the new codec.
    EXPECT_EQ(video.readFrames, 9) << video.error;
    EXPECT_EQ(video.codecName, "mjpeg");
    EXPECT_THAT(errorBoxes(), IsEmpty());
}
