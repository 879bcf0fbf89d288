// SPDX-License-Identifier: GPL-2.0-or-later
// Single-frame recording through the capture messages, read back by ffprobe: frames, size,
// codec and frame period; the index bound; names and folders that cannot be used; files
// completed however the recording ends; a device that goes and comes back.

#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/avicap/encode/FrameEncoder.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Window.h"
#include "platform/win/services/IoWorker.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/avi/SyncRecorder.h"
#include "support/avicap/drivers/FakeFrameDriver.h"
#include "support/avicap/window/CaptureRecordingFixture.h"

#include <gmock/gmock.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

namespace avicap {

using win::IoWorker;
namespace {

using testing::HasSubstr;
using testing_support::ProbedVideo;
using testing_support::probeVideo;

// Driver 0 is the test pattern, for tests that need only frames. Driver 1 is the fake camera,
// whose format, loss and return a test controls.
class CaptureWindowRecordingTest : public CaptureRecordingFixture
{
protected:
    CaptureWindowRecordingTest()
    {
        install({{0, pattern}, {1, camera}});
        createWindow();
    }

    std::shared_ptr<TestPatternDriver> pattern = std::make_shared<TestPatternDriver>();
    std::shared_ptr<FakeFrameDriver> camera = std::make_shared<FakeFrameDriver>();
};

// The values list below fills this aggregate by position, so a change in the order of the fields
// must be made there too.
struct RecordingCase
{
    EncoderKind encoder;
    int width;
    int height;
    DWORD microSecPerFrame;
    int frames;
    const char* codec;
    // The rate as ffprobe writes it, a fraction in lowest terms: 1000000 / 500000 us gives "2/1"
    // and 1000000 / 200000 gives "5/1".
    const char* frameRate;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RecordingCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RecordingCase& c, std::ostream* os)
{
    *os << FrameEncoder::name(c.encoder) << " " << c.width << "x" << c.height << ", "
        << c.microSecPerFrame << " us per frame, " << c.frames << " frames";
}

class RecordingOfFrames : public CaptureWindowRecordingTest,
                          public testing::WithParamInterface<RecordingCase>
{
};

TEST_P(RecordingOfFrames, ReadsBackWithItsFramesSizeCodecAndPeriod)
{
    const RecordingCase& c = GetParam();
    ASSERT_NE(connect(0), 0);
    chooseFormat(c.width, c.height);
    chooseEncoder(c.encoder);
    const std::string path = file("run.avi");
    ASSERT_NE(open(path, c.microSecPerFrame), 0) << lastError();
    for (int i = 0; i < c.frames; ++i)
        ASSERT_NE(send(msg::SingleFrame), 0) << lastError();
    // Read before the close, while the capture still runs, so it is the running count and not one
    // left from a finished file.
    EXPECT_EQ(status().dwCurrentVideoFrame, static_cast<DWORD>(c.frames));
    ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();

    const ProbedVideo video = probeVideo(path);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.codecName, c.codec);
    EXPECT_EQ(video.width, c.width);
    EXPECT_EQ(video.height, c.height);
    EXPECT_EQ(video.frameRate, c.frameRate);
    // readFrames counts the frames actually read from the file and headerFrames is the number its
    // header states. Both must agree with the frames sent, as a header left unfinished would show
    // only in the second.
    EXPECT_EQ(video.readFrames, c.frames);
    EXPECT_EQ(video.headerFrames, c.frames);
    EXPECT_TRUE(errors.empty()) << lastError();
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, RecordingOfFrames,
    testing::Values(RecordingCase{EncoderKind::MotionJpeg, 320, 240, 500000, 7, "mjpeg", "2/1"},
                    RecordingCase{EncoderKind::MotionJpeg, 640, 480, 1000000, 3, "mjpeg", "1/1"},
                    RecordingCase{EncoderKind::Uncompressed, 160, 120, 200000, 5, "rawvideo",
                                  "5/1"}),
    [](const testing::TestParamInfo<RecordingCase>& info) {
        // Gives names such as mjpeg_320x240. GoogleTest wants them unique and made of letters,
        // digits and underscores, so another case with the same codec and size would need
        // something more in its name.
        return std::string(info.param.codec) + "_" + std::to_string(info.param.width) + "x" +
               std::to_string(info.param.height);
    });

// A driver that decodes a stream decodes no more than the recording takes: it is told the
// interval when a recording opens and that none runs when it ends.
TEST_F(CaptureWindowRecordingTest, TheDriverIsToldTheRecordingsInterval)
{
    ASSERT_NE(connect(1), 0);
    const std::string path = file("interval.avi");
    ASSERT_NE(open(path, 1000000), 0) << lastError();
    ASSERT_NE(send(msg::SingleFrame), 0) << lastError();
    // The same file is taken up again at another period, which shows that the interval is told at
    // each open and not only for a new file.
    ASSERT_NE(open(path, 250000), 0) << lastError();
    ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();
    using std::chrono::milliseconds;
    // 1000000 us is 1000 ms and 250000 us is 250 ms. Each is followed by the 0 that the end of its
    // recording sends, so four calls are expected in this order.
    EXPECT_THAT(camera->intervals, testing::ElementsAre(milliseconds(1000), milliseconds(0),
                                                        milliseconds(250), milliseconds(0)));
}

TEST_F(CaptureWindowRecordingTest, APlaybackRateIsTheHeadersRateAndTheFramesStayTheSame)
{
    ASSERT_NE(connect(0), 0);
    // The capture period stays 500000 us, which alone would give 2/1. The header must show the
    // chosen 25/1 instead.
    choosePlaybackRate(25);
    const std::string path = file("lapse.avi");
    ASSERT_NE(open(path, 500000), 0) << lastError();
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(send(msg::SingleFrame), 0) << lastError();
    ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();
    ProbedVideo video = probeVideo(path);
    EXPECT_EQ(video.frameRate, "25/1");
    EXPECT_EQ(video.readFrames, 4);
    // Kept from before the file is taken up again, to compare with the first four packets
    // afterwards.
    const auto packets = testing_support::readPackets(path);

    // Back to "as captured": the file goes on with the capture period in its header.
    choosePlaybackRate(0);
    ASSERT_NE(open(path, 500000), 0) << lastError();
    ASSERT_NE(send(msg::SingleFrame), 0) << lastError();
    ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();
    video = probeVideo(path);
    EXPECT_EQ(video.frameRate, "2/1");
    EXPECT_EQ(video.readFrames, 5);
    const auto after = testing_support::readPackets(path);
    // Has to stop the test on a mismatch: the loop below indexes after by the positions of packets
    // and would read past its end if frames were lost.
    ASSERT_EQ(after.size(), 5u);
    // Only the header's rate may change when the file goes on. The four frames already in it must
    // keep their bytes.
    for (std::size_t i = 0; i < packets.size(); ++i)
        EXPECT_TRUE(after[i] == packets[i]) << "frame " << i;
    EXPECT_TRUE(errors.empty()) << lastError();
}

TEST_F(CaptureWindowRecordingTest, StatusTellsOfTheCaptureWhileItRuns)
{
    ASSERT_NE(connect(0), 0);
    EXPECT_EQ(status().fCapturingNow, 0);
    ASSERT_NE(open(file("status.avi")), 0) << lastError();
    send(msg::SingleFrame);
    send(msg::SingleFrame);
    // One copy of the record serves the three checks, so they all describe the same moment.
    const StatusRecord running = status();
    EXPECT_EQ(running.fCapturingNow, 1);
    EXPECT_EQ(running.dwCurrentVideoFrame, 2u);
    EXPECT_EQ(running.fCapFileExists, 1);
    send(msg::SingleFrameClose);
    EXPECT_EQ(status().fCapturingNow, 0);
    EXPECT_EQ(videoStream.size(), 2u); // each recorded frame to the video-stream callback
}

TEST_F(CaptureWindowRecordingTest, IndexSizeBoundsTheFramesOfOneFile)
{
    ASSERT_NE(connect(0), 0);
    const std::string path = file("bounded.avi");
    // The third argument is the index size: three frames fit in this file and the fourth is
    // refused.
    ASSERT_NE(open(path, 500000, 3), 0) << lastError();
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(send(msg::SingleFrame), 0) << lastError();
    EXPECT_EQ(send(msg::SingleFrame), 0);
    EXPECT_FALSE(lastError().empty());
    // The refused frame counts as dropped, while the file keeps its three and is still closed
    // normally.
    EXPECT_EQ(status().dwCurrentVideoFramesDropped, 1u);
    ASSERT_NE(send(msg::SingleFrameClose), 0);
    EXPECT_EQ(probeVideo(path).readFrames, 3);
}

TEST_F(CaptureWindowRecordingTest, OpenFailuresGiveZeroAndTheReason)
{
    struct Case
    {
        const char* what;
        std::string path;
        const char* reason;
    };
    // "/tmp/" is 5 bytes, so 255 more make a path of 260, one over the limit of 259 that the
    // reason names.
    const std::vector<Case> cases = {
        {"a name of 260 bytes", "/tmp/" + std::string(255, 'n'), "the limit is 259"},
        {"a folder that does not exist", file("missing/run.avi"), "No such file or directory"},
        {"a folder for a file", places.root().path(), "Is a directory"},
        {"no name at all", "", "no file name"},
    };
    ASSERT_NE(connect(0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // lastError() must come from this case: a reason left from the case before could match by
        // chance and hide a failure that told nothing.
        errors.clear();
        EXPECT_EQ(open(c.path), 0);
        EXPECT_THAT(lastError(), HasSubstr(c.reason));
        // Nothing is open: frames fail with their own reason.
        EXPECT_EQ(send(msg::SingleFrame), 0);
        EXPECT_THAT(lastError(), HasSubstr("no single-frame capture is open"));
        // With nothing open the close fails as well, so a caller can't take a refused open for an
        // empty recording.
        EXPECT_EQ(send(msg::SingleFrameClose), 0);
    }
    // A refused name was not cut into a shorter one.
    struct stat info
    {
    };
    // 5 + 254 bytes make 259, the length the first case's name would have if it had been cut to
    // the limit. No such file may exist.
    EXPECT_NE(::stat(("/tmp/" + std::string(254, 'n')).c_str(), &info), 0);
}

TEST_F(CaptureWindowRecordingTest, NamesOf260BytesOrMoreAreRefusedNeverCut)
{
    const std::string prefix = places.root().path() + "/";
    ASSERT_NE(connect(0), 0);
    // 259 is the longest path accepted, 260 the first one refused, and 300 lies well beyond the
    // limit.
    for (std::size_t length : {259u, 260u, 300u}) {
        SCOPED_TRACE(length);
        // The four bytes taken off are those of ".avi", so the path comes out at exactly the
        // wanted length. The test folder's path must be short enough for the subtraction not to
        // wrap below zero.
        const std::string path = prefix + std::string(length - prefix.size() - 4, 'a') + ".avi";
        ASSERT_EQ(path.size(), length);
        errors.clear();
        // The struct keyword is needed because stat is also the name of the function, which hides
        // the type. The empty braces zero the record.
        struct stat info
        {
        };
        if (length < static_cast<std::size_t>(MAX_PATH)) {
            EXPECT_NE(open(path), 0) << lastError();
            EXPECT_NE(send(msg::SingleFrame), 0) << lastError();
            ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();
            EXPECT_EQ(::stat(path.c_str(), &info), 0);
        } else {
            EXPECT_EQ(open(path), 0);
            EXPECT_THAT(lastError(), HasSubstr("the limit is 259"));
            // Looks for the path with its file name cut to 255 bytes. Where the name is no longer
            // than that, substr() stops at its end and the full path is looked for.
            EXPECT_NE(::stat(path.substr(0, 255 + prefix.size()).c_str(), &info), 0)
                << "a cut name was created";
        }
    }
}

TEST_F(CaptureWindowRecordingTest, OpenWithoutDriverOrPeriodFails)
{
    // No driver is connected yet, so the open fails for that reason although its period is valid.
    EXPECT_EQ(open(file("nodriver.avi")), 0);
    EXPECT_THAT(lastError(), HasSubstr("No capture driver is connected"));
    ASSERT_NE(connect(0), 0);
    // With a driver connected the period is the only thing wrong. A period of 0 is refused at the
    // open, before any frame is asked for.
    EXPECT_EQ(open(file("noperiod.avi"), 0), 0);
    EXPECT_THAT(lastError(), HasSubstr("frame period is 0"));
}

TEST_F(CaptureWindowRecordingTest, EveryWayOfEndingCompletesTheFile)
{
    struct Ending
    {
        const char* what;
        std::function<void()> end;
    };
    const std::vector<Ending> endings = {
        {"stop", [this] { EXPECT_NE(send(msg::Stop), 0); }},
        {"disconnect", [this] { EXPECT_NE(send(msg::DriverDisconnect), 0); }},
        {"connecting another driver", [this] { EXPECT_NE(connect(1), 0); }},
        {"destroying the window",
         [this] {
             DestroyWindow(window);
             // The destroyed window is replaced, so that the disconnect after the checks goes to a
             // live window.
             createWindow();
         }},
    };
    int run = 0;
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        ASSERT_NE(connect(0), 0);
        // Each ending gets a file of its own. Opening an existing file keeps its frames, so a
        // shared name would give 8 instead of 4 on the second round.
        const std::string path = file("ending" + std::to_string(run++) + ".avi");
        ASSERT_NE(open(path), 0) << lastError();
        for (int i = 0; i < 4; ++i)
            ASSERT_NE(send(msg::SingleFrame), 0);
        // No SingleFrameClose is sent before this: the ending alone has to complete the file,
        // header count included.
        ending.end();
        const ProbedVideo video = probeVideo(path);
        EXPECT_TRUE(video.ok) << video.error;
        EXPECT_EQ(video.readFrames, 4);
        EXPECT_EQ(video.headerFrames, 4);
        // The result is not checked because it differs: after the "disconnect" ending nothing is
        // connected and the message gives 0. After the others it frees the driver for the next
        // round.
        send(msg::DriverDisconnect);
    }
}

// Stop completes the file and leaves its sync to the I/O worker: a sync that fails there is told
// afterwards, to the window while it is there; a window already gone is told nothing.
TEST_F(CaptureWindowRecordingTest, ASyncThatFailsAfterStopIsReportedAsAnError)
{
    testing_support::SyncRecorder syncs;
    ASSERT_NE(connect(0), 0);
    const std::string path = file("late.avi");
    ASSERT_NE(open(path), 0) << lastError();
    ASSERT_NE(send(msg::SingleFrame), 0) << lastError();
    // Finishes what the open and the first frame left to the worker, so that the failure set next
    // meets only the work of Stop.
    IoWorker::instance().drain();
    syncs.failDataSyncs();
    // Stop itself succeeds although syncs now fail, because the sync is done later on the worker.
    ASSERT_NE(send(msg::Stop), 0) << lastError();
    // Taken after Stop, so an error raised during the message itself would not count as the late
    // one expected below.
    const std::size_t before = errors.size();
    IoWorker::instance().drain();
    ASSERT_EQ(errors.size(), before + 1);
    EXPECT_EQ(errors.back().id, code::ErrorFileWrite);
    // "Input/output error" is the system's text for EIO, and the message names the file because
    // the recording has already ended when it arrives.
    EXPECT_EQ(errors.back().text, "Cannot sync " + path + ": Input/output error");

    // The file is taken up again with its one frame, which is why two are read back at the end.
    ASSERT_NE(open(path), 0) << lastError();
    ASSERT_NE(send(msg::SingleFrame), 0) << lastError();
    DestroyWindow(window);
    window = nullptr;
    // Syncs still fail at this point. The count is taken once the window is gone, and the drain
    // must not add to it.
    const std::size_t atDestroy = errors.size();
    IoWorker::instance().drain();
    EXPECT_EQ(errors.size(), atDestroy);
    // A failed sync doesn't undo the completion: both frames can still be read.
    EXPECT_EQ(probeVideo(path).readFrames, 2);
}

TEST_F(CaptureWindowRecordingTest, DeviceThatGoesAndComesBackRecordsOnInTheSameFile)
{
    ASSERT_NE(connect(1), 0);
    const std::string path = file("unplugged.avi");
    ASSERT_NE(open(path), 0) << lastError();
    ASSERT_NE(send(msg::SingleFrame), 0);
    camera->lose("Cannot read /dev/video0: No such device");
    EXPECT_THAT(lastError(), HasSubstr("No such device"));
    // The loss has already reported the same words. Clearing them shows that the failed frame
    // below gives the reason itself.
    errors.clear();
    EXPECT_EQ(send(msg::SingleFrame), 0);
    EXPECT_THAT(lastError(), HasSubstr("No such device"));
    camera->comeBack();
    EXPECT_NE(send(msg::SingleFrame), 0);
    EXPECT_NE(send(msg::SingleFrameClose), 0);
    // One frame from before the loss and one from after it. The failed attempt between them leaves
    // nothing in the file, and no second open was needed.
    EXPECT_EQ(probeVideo(path).readFrames, 2);
}

TEST_F(CaptureWindowRecordingTest, CameraJpegWithoutStampGoesInAsItIs)
{
    camera->current = {FakeFrameDriver::Mjpg, 320, 240, "", {}};
    // The camera is asked for its frame again after the recording, to compare with the packet, so
    // the picture must not change in between.
    camera->frozen = true;
    ASSERT_NE(connect(1), 0);
    struct Case
    {
        bool stamp;
        bool asItIs;
    };
    // Without a stamp the camera's bytes go into the file untouched. With one the picture has to
    // be changed, so the packet must differ.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.stamp);
        setStamp(c.stamp);
        const std::string path = file(c.stamp ? "stamped.avi" : "plain.avi");
        ASSERT_NE(open(path), 0) << lastError();
        ASSERT_NE(send(msg::SingleFrame), 0) << lastError();
        ASSERT_NE(send(msg::SingleFrameClose), 0);
        const auto sent = camera->newestFrame().valueOr(nullptr);
        ASSERT_NE(sent, nullptr);
        const auto packets = testing_support::readPackets(path);
        ASSERT_EQ(packets.size(), 1u);
        // Comparing the two booleans checks both directions with one line, and a failure prints
        // true or false instead of the bytes of a whole JPEG.
        EXPECT_EQ(packets[0] == sent->data, c.asItIs);
    }
}

TEST_F(CaptureWindowRecordingTest, FullDiskFailsTheFrameWithTheReasonAndRecordingResumes)
{
    // Uncompressed at 160 x 120 with 3 bytes a pixel, each picture takes 57600 bytes, so the room
    // needed for the next frame is known beforehand.
    camera->current = {FakeFrameDriver::Bgr24, 160, 120, "", {}};
    ASSERT_NE(connect(1), 0);
    chooseEncoder(EncoderKind::Uncompressed);
    setStamp(false);
    const std::string path = file("full.avi");
    ASSERT_NE(open(path), 0) << lastError();
    ASSERT_NE(send(msg::SingleFrame), 0);
    ASSERT_NE(send(msg::SingleFrame), 0);

    // The disk fills up: room for one more frame and not for two.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // By default SIGXFSZ ends the process when a write goes beyond the limit. Ignored, it lets the
    // write fail with EFBIG, whose text "File too large" is expected below.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    // Leaves 57600 + 30000 = 87600 bytes beyond the present size: the next frame fits with room
    // for what is written around it, while two would need 115200.
    const rlimit full{static_cast<rlim_t>(info.st_size + 160 * 120 * 3 + 30000), limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &full);
    // Both results are only stored here and checked once the limit is lifted, because the limit
    // holds for every file this process writes, not just the recording.
    const LRESULT fits = send(msg::SingleFrame);
    const LRESULT overflows = send(msg::SingleFrame);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(fits, 0);
    EXPECT_EQ(overflows, 0);
    EXPECT_THAT(lastError(), HasSubstr("File too large"));
    // The file is still open for recording here. It already reads back with the two frames from
    // before and the one that fitted, and nothing of the failed one.
    EXPECT_EQ(probeVideo(path).readFrames, 3);
    // Room again: the same file goes on.
    EXPECT_NE(send(msg::SingleFrame), 0) << lastError();
    ASSERT_NE(send(msg::SingleFrameClose), 0);
    const ProbedVideo video = probeVideo(path);
    // Two before the limit, one within it and one after it make 4. The frame that failed is not
    // made up for.
    EXPECT_EQ(video.readFrames, 4);
    EXPECT_EQ(video.headerFrames, 4);
}

TEST_F(CaptureWindowRecordingTest, ReopeningTheFileKeepsItsFrames)
{
    ASSERT_NE(connect(0), 0);
    const std::string path = file("hour.avi");
    ASSERT_NE(open(path), 0);
    send(msg::SingleFrame);
    send(msg::SingleFrame);
    send(msg::SingleFrameClose);
    ASSERT_NE(open(path), 0) << lastError();
    send(msg::SingleFrame);
    send(msg::SingleFrameClose);
    IoWorker::instance().drain(); // a file taken up again is completed there
    EXPECT_EQ(probeVideo(path).readFrames, 3);
}

} // namespace
} // namespace avicap
