// SPDX-License-Identifier: GPL-2.0-or-later
// Cameras recorded through the capture window: fake V4L2 cameras found as real ones are, each
// recorded single frame by single frame into a file that ffprobe reads back; the camera's JPEG
// written as it is; unplugged and replugged while previewing and while recording; a camera that
// never sends a frame.

#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/drivers/v4l2/V4l2Driver.h"
#include "platform/avicap/settings/DriverSettingsStore.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Window.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/base/TestFrames.h"
#include "support/avicap/drivers/v4l2/CameraRig.h"
#include "support/avicap/window/CaptureRecordingFixture.h"
#include "support/vcl/SimulatedClock.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace avicap {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::CameraRig;
using testing_support::FakeV4l2Device;
using testing_support::ProbedVideo;
using testing_support::probeVideo;
using testing_support::readPackets;

using Picture = std::vector<std::uint8_t>;

// Drives the capture window by messages while the test plays the camera, handing pictures to fake
// devices. The usual path is to connect a driver, choose a format, open a file, deliver a picture
// before each SingleFrame, and close the file before reading it back. A simulated clock decides
// when preview ticks, silence limits and reopening attempts come, so time passes only when a test
// advances it. Reports from the window collect in the errors and statuses lists, which the tests
// read and sometimes clear. The indexes here are places in the driver list and depend on the nodes
// in the rig.
constexpr int FrontDoor = 0; // /dev/video2, YUYV only
constexpr int BackYard = 1;  // /dev/video10, MJPEG first, YUYV beside it
// The test pattern comes after the cameras, so this index holds only while the rig has exactly two
// of them.
constexpr int Pattern = 2;

// Gives this camera another driver version than the front door's, so the version text in the list
// shows which device it came from.
std::shared_ptr<FakeV4l2Device> backYardCamera()
{
    auto camera = FakeV4l2Device::mjpegCamera("Back Yard");
    camera->version = KERNEL_VERSION(5, 15, 131);
    return camera;
}

// Sets up two cameras, each with a metadata node beside it, and a window to capture from them. The
// parameterised suites below build on it.
class V4l2RecordingTest : public CaptureRecordingFixture
{
protected:
    // The body runs after the members are constructed, so the clock and the cameras are in place
    // before the window is created.
    V4l2RecordingTest() { createWindow(); }

    // This body runs before the members are destroyed. A test that has already destroyed the
    // window leaves it null, and then there is nothing to do here.
    ~V4l2RecordingTest() override
    {
        // The window lets go of its camera while the simulated clock still runs its timers.
        if (window != nullptr)
            DestroyWindow(window);
        // The base fixture's destructor comes later and must not see a handle to a destroyed
        // window.
        window = nullptr;
    }

    // A picture the camera sends in its current format, different for each seed.
    static Picture pictureOf(const FakeV4l2Device& camera, int seed)
    {
        // Read at the time of the call, so the picture must be made after connecting and choosing
        // a format; one made earlier could have the wrong size or kind.
        const v4l2_pix_format& format = camera.currentFormat();
        if (format.pixelformat == V4L2_PIX_FMT_MJPEG)
            return testing_support::jpegFrame(static_cast<int>(format.width),
                                              static_cast<int>(format.height), seed)
                .data;
        // The seed is cut to one byte here, so raw pictures repeat for seeds that are 256 apart.
        return camera.rawPicture(static_cast<std::uint8_t>(seed));
    }

    // Copies the matching reports in the order they came, so that tests can count one kind of
    // error while others arrive between them.
    std::vector<Report> errorsWithId(int id) const
    {
        std::vector<Report> found;
        std::copy_if(errors.begin(), errors.end(), std::back_inserter(found),
                     [id](const Report& r) { return r.id == id; });
        return found;
    }

    // Declared before the cameras and the rig, so it is destroyed after them.
    testing_support::SimulatedClock clock{"2024-03-05 07:45:10"};
    std::shared_ptr<FakeV4l2Device> frontDoor = FakeV4l2Device::yuyvCamera("Front Door");
    std::shared_ptr<FakeV4l2Device> backYard = backYardCamera();
    // video10 sorts before video2 by name: the list must go by number.
    CameraRig rig{{{"/dev/video10", backYard},
                   {"/dev/video11", FakeV4l2Device::metadataNode("Back Yard")},
                   {"/dev/video2", frontDoor},
                   {"/dev/video3", FakeV4l2Device::metadataNode("Front Door")}}};
};

TEST_F(V4l2RecordingTest, DriverListHasTheCamerasInNumberOrderThenTheTestPattern)
{
    // Empty places give a null driver and are skipped. The index is part of the text, so a gap or
    // a shift in the list would show.
    std::vector<std::string> listed;
    for (int index = 0; index < MaxDrivers; ++index)
        if (const auto driver = DriverList::instance().driver(index))
            listed.push_back(std::to_string(index) + " " + driver->describe().name + " | " +
                             driver->describe().version);
    EXPECT_THAT(listed, ElementsAre("0 Front Door | uvcvideo 6.1.0",
                                    "1 Back Yard | uvcvideo 5.15.131", "2 Test Pattern | 1.0"));

    // Each index reaches its own device, and the test pattern needs none.
    ASSERT_NE(connect(BackYard), 0) << lastError();
    EXPECT_TRUE(backYard->streaming());
    EXPECT_EQ(frontDoor->openDescriptors(), 0);
    // Connecting to another driver without disconnecting first has to release the one before it.
    ASSERT_NE(connect(FrontDoor), 0) << lastError();
    EXPECT_TRUE(frontDoor->streaming());
    EXPECT_EQ(backYard->openDescriptors(), 0); // the window let go of the other camera
    ASSERT_NE(connect(Pattern), 0) << lastError();
    // The test pattern uses no device, yet choosing it must still close the camera.
    EXPECT_EQ(frontDoor->openDescriptors(), 0);
    EXPECT_TRUE(errors.empty()) << lastError();
}

// A TV input stored with 720x480, which it gives under a 525-line standard only: the standard is
// set for it, and the picture has the stored size, not the one of the standard it started at.
TEST_F(V4l2RecordingTest, AStoredTvSizeIsMetByItsStandard)
{
    frontDoor->inputs = {"Camera 1", "TV"};
    // Input 1 starts out offering only the 576-line size, so 720x480 cannot be had without
    // changing the standard.
    frontDoor->inputFormats[1] = {{V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", {{720, 576}}, {{1, 25}}}};
    // Both standards are possible at this input; the stored height has to decide between them.
    frontDoor->inputStandards[1] = V4L2_STD_NTSC | V4L2_STD_PAL;
    DriverSettings stored;
    // Inputs count from 0, so this is "TV".
    stored.input = 1;
    stored.format = VideoFormat{V4L2_PIX_FMT_YUYV, 720, 480, "YUYV 4:2:2", {}};
    // Saved under the driver's own description and before connecting, because the connection is
    // what brings the settings into use.
    ASSERT_TRUE(
        DriverSettingsStore::save(DriverList::instance().driver(FrontDoor)->describe(), stored));
    ASSERT_NE(connect(FrontDoor), 0) << lastError();
    EXPECT_TRUE(errors.empty()) << lastError();
    EXPECT_EQ(frontDoor->currentInput(), 1);
    EXPECT_EQ(frontDoor->currentStandard(), V4L2_STD_NTSC);
    EXPECT_EQ(frontDoor->currentFormat().width, 720u);
    EXPECT_EQ(frontDoor->currentFormat().height, 480u);
    // The picture is built from the current format, so this shows that the camera really streams
    // at the stored size.
    ASSERT_TRUE(CameraRig::deliver(*frontDoor, pictureOf(*frontDoor, 1)));

    // 720x576 stored again: back to a 625-line standard.
    stored.format->height = 576;
    ASSERT_TRUE(
        DriverSettingsStore::save(DriverList::instance().driver(FrontDoor)->describe(), stored));
    // Lets go of the camera, so that the next connection starts from the settings saved just now.
    send(msg::DriverDisconnect);
    ASSERT_NE(connect(FrontDoor), 0) << lastError();
    EXPECT_TRUE(errors.empty()) << lastError();
    EXPECT_EQ(frontDoor->currentStandard(), V4L2_STD_PAL);
    EXPECT_EQ(frontDoor->currentFormat().height, 576u);
}

// One recording: which camera, which format and period, and what ffprobe must then report about
// the file.
struct CameraCase
{
    const char* name;
    int driver;
    std::uint32_t fourcc; // 0: the camera's own format
    // The size expected of camera and file. It is asked for only when fourcc is not 0; otherwise
    // it must be what the camera starts with.
    int width;
    int height;
    DWORD microSecPerFrame;
    int frames;
    // As ffprobe writes it, a fraction of frames per second: a period of 500000 microseconds gives
    // 1000000 / 500000 = 2, so "2/1".
    const char* frameRate;
};

void PrintTo(const CameraCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes the parameter interface alone, since the fixture already derives from testing::Test and
// TestWithParam would bring in that base a second time.
class CameraRecording : public V4l2RecordingTest, public testing::WithParamInterface<CameraCase>
{
};

TEST_P(CameraRecording, FileHoldsEveryFrameAtTheCamerasSizeInMotionJpegAtThePeriod)
{
    const CameraCase& c = GetParam();
    FakeV4l2Device& camera = c.driver == FrontDoor ? *frontDoor : *backYard;
    ASSERT_NE(connect(c.driver), 0) << lastError();
    // Without a choice the camera keeps its own format, and the size checks below then test that
    // default.
    if (c.fourcc != 0)
        chooseFormat(c.width, c.height, c.fourcc);
    EXPECT_EQ(camera.currentFormat().width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(camera.currentFormat().height, static_cast<std::uint32_t>(c.height));

    const std::string path = file(std::string(c.name) + ".avi");
    ASSERT_NE(open(path, c.microSecPerFrame), 0) << lastError();
    // Each picture is delivered before its frame is asked for, with a seed of its own. A frame
    // message without a new picture could fail.
    for (int i = 0; i < c.frames; ++i) {
        ASSERT_TRUE(CameraRig::deliver(camera, pictureOf(camera, i + 1)));
        ASSERT_NE(send(msg::SingleFrame), 0) << lastError();
    }
    EXPECT_EQ(status().dwCurrentVideoFrame, static_cast<DWORD>(c.frames));
    // The file is closed before it is probed, so that the frame count in its header is final.
    ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();

    const ProbedVideo video = probeVideo(path);
    ASSERT_TRUE(video.ok) << video.error;
    // This holds for the YUYV cameras as well: their raw pictures are encoded on the way into the
    // file.
    EXPECT_EQ(video.codecName, "mjpeg");
    EXPECT_EQ(video.width, c.width);
    EXPECT_EQ(video.height, c.height);
    EXPECT_EQ(video.frameRate, c.frameRate);
    // The frames that can be read and the number the header claims must both equal what was sent.
    EXPECT_EQ(video.readFrames, c.frames);
    EXPECT_EQ(video.headerFrames, c.frames);
    EXPECT_TRUE(errors.empty()) << lastError();
}

// Covers each camera in its own format and in chosen ones. The back yard camera is recorded both
// from its JPEG pictures and from YUYV at the same size.
INSTANTIATE_TEST_SUITE_P(
    Cameras, CameraRecording,
    testing::Values(
        CameraCase{"FrontDoorYuyv640", FrontDoor, 0, 640, 480, 500000, 5, "2/1"},
        CameraCase{"FrontDoorYuyv320", FrontDoor, V4L2_PIX_FMT_YUYV, 320, 240, 1000000, 3, "1/1"},
        CameraCase{"BackYardMjpeg1280", BackYard, 0, 1280, 720, 200000, 4, "5/1"},
        CameraCase{"BackYardMjpeg640", BackYard, V4L2_PIX_FMT_MJPEG, 640, 480, 500000, 3, "2/1"},
        CameraCase{"BackYardYuyv640", BackYard, V4L2_PIX_FMT_YUYV, 640, 480, 250000, 3, "4/1"}),
    [](const testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

struct PassthroughCase
{
    const char* name;
    int width;
    int height;
    // Drawing a stamp changes the picture, so it has to be encoded again and the camera's bytes
    // cannot be kept.
    bool stamp;
};

void PrintTo(const PassthroughCase& c, std::ostream* os)
{
    *os << c.name;
}

class JpegPassthrough : public V4l2RecordingTest,
                        public testing::WithParamInterface<PassthroughCase>
{
};

// Keeps the newest picture delivered before each frame and compares it byte for byte with the
// packet read from the file.
TEST_P(JpegPassthrough, FileFramesAreTheCamerasBytesOnlyWithoutStamp)
{
    const PassthroughCase& c = GetParam();
    ASSERT_NE(connect(BackYard), 0) << lastError();
    // 1280x720 is the camera's own size and needs no choosing.
    if (c.width != 1280)
        chooseFormat(c.width, c.height, V4L2_PIX_FMT_MJPEG);
    setStamp(c.stamp);
    const std::string path = file(std::string(c.name) + ".avi");
    ASSERT_NE(open(path), 0) << lastError();

    std::vector<Picture> recorded;
    for (int i = 0; i < 3; ++i) {
        // Two pictures come before each frame is taken: the newer one goes in.
        ASSERT_TRUE(CameraRig::deliver(*backYard, pictureOf(*backYard, 10 * i + 1)));
        // The seeds are 1 and 2, then 11 and 12, then 21 and 22, so a packet made from the older
        // picture or from another frame would not match.
        const Picture newest = pictureOf(*backYard, 10 * i + 2);
        ASSERT_TRUE(CameraRig::deliver(*backYard, newest));
        ASSERT_NE(send(msg::SingleFrame), 0) << lastError();
        recorded.push_back(newest);
    }
    ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();

    const std::vector<Picture> packets = readPackets(path);
    ASSERT_EQ(packets.size(), recorded.size());
    // Without a stamp each packet must equal the camera's picture; with one each must differ. A
    // single comparison against !stamp covers both.
    for (std::size_t i = 0; i < packets.size(); ++i)
        EXPECT_EQ(packets[i] == recorded[i], !c.stamp) << "frame " << i;
    const ProbedVideo video = probeVideo(path);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.codecName, "mjpeg");
    EXPECT_EQ(video.width, c.width);
    EXPECT_EQ(video.height, c.height);
    EXPECT_EQ(video.readFrames, 3);
}

// The stamped case shares its size with an unstamped one, so the stamp is the only difference
// between the two.
INSTANTIATE_TEST_SUITE_P(Sizes, JpegPassthrough,
                         testing::Values(PassthroughCase{"OwnSize1280", 1280, 720, false},
                                         PassthroughCase{"Chosen640", 640, 480, false},
                                         PassthroughCase{"Stamped640", 640, 480, true}),
                         [](const testing::TestParamInfo<PassthroughCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(V4l2RecordingTest, UnplugDuringPreviewFailsWithTheReasonAndPreviewGoesOnAfterReplug)
{
    ASSERT_NE(connect(BackYard), 0) << lastError();
    // A period of 5 ms; the 5 ms steps of the clock below each make one tick due.
    send(msg::SetPreviewRate, 5);
    ASSERT_NE(send(msg::SetPreview, 1), 0);
    ASSERT_TRUE(CameraRig::deliver(*backYard, pictureOf(*backYard, 1)));
    clock.advance(5ms); // the next preview tick
    ASSERT_FALSE(frames.empty());

    backYard->unplug(ENODEV);
    // The loss is reported without any capture message being sent: it has to arrive while events
    // are run.
    ASSERT_TRUE(CameraRig::runUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors.front().id, code::ErrorDevice);
    EXPECT_EQ(errors.front().text, "\"Back Yard\": VIDIOC_DQBUF on /dev/video10: No such device");
    const std::size_t shown = frames.size();
    // Time for ten preview ticks, none of which may add a frame.
    clock.advance(50ms);
    EXPECT_EQ(frames.size(), shown); // nothing stale is painted while the camera is away
    // Asking for a frame directly fails as well, with the device's own reason instead of the last
    // good picture.
    EXPECT_EQ(send(msg::GrabFrame), 0);
    EXPECT_THAT(lastError(), HasSubstr("No such device"));

    clock.advance(V4l2Driver::FirstRetryDelay * 3); // reopening fails while it is away
    EXPECT_THAT(lastError(), HasSubstr("Cannot open video device /dev/video10"));
    backYard->replug();
    // Reopening happens on a retry timer, so the camera does not stream at the moment it is
    // plugged in again; the wait is bounded by the longest retry delay.
    ASSERT_TRUE(CameraRig::advanceUntilStreaming(*backYard, V4l2Driver::MaxRetryDelay));
    ASSERT_TRUE(CameraRig::deliver(*backYard, pictureOf(*backYard, 2)));
    clock.advance(5ms);
    EXPECT_GT(frames.size(), shown);
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const Report& r) {
        return r.id == code::StatusDeviceBack && r.text == "\"Back Yard\" is back";
    }));
    // Nothing has switched preview on again since the loss, so it must have stayed on throughout.
    EXPECT_EQ(status().fLiveWindow, TRUE);
    EXPECT_NE(send(msg::GrabFrame), 0) << lastError();
}

struct UnplugCase
{
    // What happens while the camera is gone: it returns and recording goes on, the file is closed,
    // or the window is destroyed with the file still open.
    enum class Ending { Replug, CloseWhileAway, DestroyWhileAway };
    const char* name;
    // The errno the device fails with; reason is the system's text for it, looked for in the
    // reports.
    int error;
    const char* reason;
    Ending ending;
};

void PrintTo(const UnplugCase& c, std::ostream* os)
{
    *os << c.name;
}

// The parameter is added to the recording fixture, which supplies the cameras and the window.
class UnplugDuringRecording : public V4l2RecordingTest,
                              public testing::WithParamInterface<UnplugCase>
{
};

// Records two frames, loses the camera and follows one of three endings. Whatever the ending, the
// file must hold exactly the pictures that were recorded successfully.
TEST_P(UnplugDuringRecording, FramesFailWithTheReasonAndTheFileKeepsEveryFrame)
{
    using Ending = UnplugCase::Ending;
    const UnplugCase& c = GetParam();
    ASSERT_NE(connect(BackYard), 0) << lastError();
    chooseFormat(640, 480, V4L2_PIX_FMT_MJPEG);
    setStamp(false); // so the file's frames can be told apart: they are the camera's own
    const std::string path = file(std::string(c.name) + ".avi");
    ASSERT_NE(open(path), 0) << lastError();
    std::vector<Picture> recorded;
    // A failed ASSERT leaves only this lambda, not the test. The picture is added last, so the
    // list holds those whose recording succeeded.
    auto record = [&](int seed) {
        const Picture picture = pictureOf(*backYard, seed);
        ASSERT_TRUE(CameraRig::deliver(*backYard, picture));
        ASSERT_NE(send(msg::SingleFrame), 0) << lastError();
        recorded.push_back(picture);
    };
    record(1);
    record(2);

    backYard->unplug(c.error);
    ASSERT_TRUE(CameraRig::runUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors.front().id, code::ErrorDevice);
    EXPECT_THAT(errors.front().text, HasSubstr(c.reason));
    // Cleared so that the next check sees the error of the frame message, not the report of the
    // loss.
    errors.clear();
    EXPECT_EQ(send(msg::SingleFrame), 0);
    EXPECT_THAT(lastError(), HasSubstr(c.reason));

    // Long enough for a reopening attempt to fail. The reason then changes from the lost device's
    // error to the one met when opening, whichever errno the case began with.
    clock.advance(V4l2Driver::FirstRetryDelay * 3);
    errors.clear();
    EXPECT_EQ(send(msg::SingleFrame), 0);
    EXPECT_THAT(lastError(),
                HasSubstr("Cannot open video device /dev/video10: No such file or directory"));
    // Two frames were recorded and two requests failed: the failed ones count as dropped and leave
    // the frame number alone.
    EXPECT_EQ(status().dwCurrentVideoFrame, 2u);
    EXPECT_EQ(status().dwCurrentVideoFramesDropped, 2u);

    switch (c.ending) {
    case Ending::Replug:
        backYard->replug(); // the new device starts with its own defaults: 1280x720
        ASSERT_TRUE(CameraRig::advanceUntilStreaming(*backYard, V4l2Driver::MaxRetryDelay));
        // The width chosen for recording, not the device's default of 1280: the driver has to set
        // the format again, or later frames would not fit the file.
        EXPECT_EQ(backYard->currentFormat().width, 640u);
        // The picture from before the unplug is not recorded a second time.
        EXPECT_EQ(send(msg::SingleFrame), 0);
        EXPECT_THAT(lastError(), HasSubstr("No frame from /dev/video10 yet"));
        record(3);
        record(4);
        ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();
        break;
    case Ending::CloseWhileAway:
        // Closing must succeed although no camera is there.
        ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();
        break;
    case Ending::DestroyWhileAway: {
        // The file is still open at this point; destroying the window has to finish it, as the
        // checks at the end read it back.
        DestroyWindow(window);
        window = nullptr;
        // Nobody holds the camera now: its return must not open it again.
        const int attempts = backYard->openAttempts();
        // Half a minute passes before the return and again after it, so a retry timer left behind
        // would have its chance to fire both times.
        clock.advance(30s);
        backYard->replug();
        clock.advance(30s);
        CameraRig::runPending();
        EXPECT_EQ(backYard->openAttempts(), attempts);
        EXPECT_EQ(backYard->openDescriptors(), 0);
        break;
    }
    }

    // Four pictures after a replug, two otherwise, each one byte for byte as the camera sent it.
    EXPECT_EQ(readPackets(path), recorded);
    const ProbedVideo video = probeVideo(path);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.readFrames, static_cast<long long>(recorded.size()));
    EXPECT_EQ(video.headerFrames, static_cast<long long>(recorded.size()));
    EXPECT_EQ(video.width, 640);
}

// An I/O error must be handled like a vanished device, so it goes through the replug ending as
// well.
INSTANTIATE_TEST_SUITE_P(
    Losses, UnplugDuringRecording,
    testing::Values(
        UnplugCase{"Replugged", ENODEV, "No such device", UnplugCase::Ending::Replug},
        UnplugCase{"ReplugAfterIoError", EIO, "Input/output error", UnplugCase::Ending::Replug},
        UnplugCase{"ClosedWhileAway", ENODEV, "No such device", UnplugCase::Ending::CloseWhileAway},
        UnplugCase{"WindowDestroyedWhileAway", ENODEV, "No such device",
                   UnplugCase::Ending::DestroyWhileAway}),
    [](const testing::TestParamInfo<UnplugCase>& info) { return std::string(info.param.name); });

// The camera connects and streams but delivers nothing until the end of the test. Errors,
// reopening and the file are checked along the way.
TEST_F(V4l2RecordingTest, SilentCameraFailsFramesWithAClearErrorWithoutSpinning)
{
    ASSERT_NE(connect(FrontDoor), 0) << lastError();
    send(msg::SetPreviewRate, 5);
    ASSERT_NE(send(msg::SetPreview, 1), 0);
    const std::string path = file("silent.avi");
    ASSERT_NE(open(path), 0) << lastError();

    // Fails at once instead of waiting for a picture, with the code for a missing frame rather
    // than the one for a device error.
    EXPECT_EQ(send(msg::SingleFrame), 0);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().id, code::ErrorNoFrame);
    EXPECT_EQ(errors.back().text,
              "Cannot capture a frame from \"Front Door\": No frame from /dev/video2 yet");

    // Reaches the limit for the first picture after a start, 5000 ms, which turns the silence into
    // a device error.
    clock.advance(V4l2Driver::StartSilence);
    const std::string silent = "\"Front Door\": No frame from /dev/video2 within 5000 ms";
    ASSERT_EQ(errorsWithId(code::ErrorDevice).size(), 1u);
    EXPECT_EQ(errorsWithId(code::ErrorDevice).front().text, silent);
    // From here on a failed frame gives the time limit as its reason, no longer just that none has
    // come yet.
    EXPECT_EQ(send(msg::SingleFrame), 0);
    EXPECT_THAT(lastError(), HasSubstr("No frame from /dev/video2 within 5000 ms"));

    // A minute of silence with preview running: the device is reopened now and then, never
    // polled or read in a loop, and the reason is told once.
    clock.advance(60s);
    CameraRig::runPending();
    EXPECT_EQ(frontDoor->pollCalls(), 0);
    EXPECT_EQ(frontDoor->dequeueCalls(), 0);
    // The count includes the first connection. Fewer than 3 would mean that the camera is hardly
    // retried, more than 10 in this time that retries do not keep their distance.
    EXPECT_GE(frontDoor->opens(), 3);
    EXPECT_LE(frontDoor->opens(), 10);
    EXPECT_EQ(errorsWithId(code::ErrorDevice).size(), 1u);
    EXPECT_TRUE(frames.empty());

    // Probed while the recording is still open: a file without a frame must already be readable.
    const ProbedVideo empty = probeVideo(path);
    EXPECT_TRUE(empty.ok) << empty.error;
    EXPECT_EQ(empty.readFrames, 0);

    // A camera that sends at last is recorded into the same file.
    ASSERT_TRUE(CameraRig::advanceUntilStreaming(*frontDoor, V4l2Driver::MaxRetryDelay));
    ASSERT_TRUE(CameraRig::deliver(*frontDoor, pictureOf(*frontDoor, 1)));
    EXPECT_NE(send(msg::SingleFrame), 0) << lastError();
    ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();
    const ProbedVideo video = probeVideo(path);
    ASSERT_TRUE(video.ok) << video.error;
    // The failed requests have left nothing in the file; it holds just the one picture.
    EXPECT_EQ(video.readFrames, 1);
    EXPECT_EQ(video.headerFrames, 1);
}

} // namespace
} // namespace avicap
