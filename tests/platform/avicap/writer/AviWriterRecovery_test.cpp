// SPDX-License-Identifier: GPL-2.0-or-later
// Losing no data: a recording process killed at any moment leaves a file that plays up to its last
// complete frame; reopening keeps what a file held (repairing a torn end, converting another
// format); a full disk fails frames without harming the file and recording resumes in it.
#include "platform/avicap/writer/AviWriter.h"

#include "platform/avicap/avi/RecordedFrames.h"
#include "platform/avicap/base/Frame.h"
#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/win/services/IoWorker.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/avi/OpenDmlIndex.h"
#include "support/avicap/avi/SyncRecorder.h"
#include "support/avicap/base/TestFrames.h"
#include "support/avicap/writer/ChildProcess.h"
#include "support/avicap/writer/PipelineWriter.h"
#include "support/vcl/SimulatedClock.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

using namespace avicap;
using testing::HasSubstr;
using testing_support::bgrFrame;
using testing_support::ChildProcess;
using testing_support::PipelineWriter;
using testing_support::probeVideo;
using testing_support::readPackets;
using testing_support::TempFolder;
using testing_support::WorkerGate;
using win::IoWorker;

namespace {

// Half a second between frames, which is the "2/1" frame rate the reopening cases expect. Whatever
// is not set here keeps its default.
AviWriterSettings settingsFor(EncoderKind kind, int width, int height)
{
    AviWriterSettings settings;
    settings.encoder.kind = kind;
    settings.width = width;
    settings.height = height;
    settings.microSecPerFrame = 500000;
    return settings;
}

// Opened as binary and read through a stream buffer iterator, which skips no white space, so the
// string holds the file byte for byte.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Leaves a closed recording at path. A failed ASSERT returns from this helper alone: the calling
// test goes on and fails at its own checks.
void record(const std::string& path, const AviWriterSettings& settings, int frames, int seed = 0)
{
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, settings));
    for (int i = 0; i < frames; ++i) {
        // The seed moves the numbers the frames are made from, so a caller can make a second run
        // that differs from the first.
        const Result r = writer.writeFrame(bgrFrame(settings.width, settings.height, seed + i));
        ASSERT_TRUE(r) << r.error();
    }
    ASSERT_TRUE(writer.close());
}

// A child that records the test pattern and reports 'o' when open and 'f' after each frame;
// after `frames` frames it reports 'd' and waits to be killed.
int recordTestPattern(const std::string& path, const AviWriterSettings& settings, int frames,
                      std::chrono::milliseconds pause, int report)
{
    // The numbers returned become the child's exit code, so a child that ends by itself tells how
    // far it came: 2 for the format, 3 for opening, 4 for a frame.
    TestPatternDriver driver;
    (void)driver.connect();
    // Only the size is changed; the rest stays as the driver gave it.
    VideoFormat format = driver.format();
    format.width = settings.width;
    format.height = settings.height;
    if (!driver.setFormat(format))
        return 2;
    PipelineWriter writer;
    if (!writer.open(path, settings))
        return 3;
    // Sent after opening has succeeded: a parent that has read it knows the file is there.
    ChildProcess::report(report, 'o');
    for (int i = 0; i < frames; ++i) {
        auto frame = driver.newestFrame();
        if (!frame || !writer.writeFrame(**frame))
            return 4;
        // Sent after the write has returned, so the count of 'f' is a lower bound for the frames
        // in the file. A kill between the write and this line leaves one frame more than was
        // reported.
        ChildProcess::report(report, 'f');
        std::this_thread::sleep_for(pause);
    }
    ChildProcess::report(report, 'd');
    // A loop, because pause returns once a handled signal has run. Nothing after it is reached,
    // which is why the function ends without a return.
    for (;;)
        ::pause();
}

// When to kill the recording child, and what it is recording then. The kill comes delay after the
// awaited report, so with a large frame and a short delay it tends to fall in the middle of a
// write.
struct KillMoment
{
    const char* name;
    EncoderKind kind;
    int width;
    int height;
    int framesBeforeKill; // reports of 'f' awaited; -1: kill right after open
    std::chrono::microseconds delay;
    std::chrono::milliseconds pause; // between the child's frames
    int frames;                      // frames the child writes before it waits
};

void PrintTo(const KillMoment& c, std::ostream* os)
{
    *os << c.name << ": " << FrameEncoder::name(c.kind) << " " << c.width << "x" << c.height
        << ", killed " << c.delay.count() << " us after frame report " << c.framesBeforeKill;
}

class KilledRecording : public testing::TestWithParam<KillMoment>
{
};

} // namespace

// Three steps: record in a child and kill it, check the file just as the kill left it, then open
// it again here and append two frames.
TEST_P(KilledRecording, FilePlaysEveryCompleteFrameAndReopensToAppend)
{
    const KillMoment m = GetParam();
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    const AviWriterSettings settings = settingsFor(m.kind, m.width, m.height);
    std::size_t reported = 0;
    {
        // The child object lives in this block alone, so the child is dead and waited for before
        // the file is looked at.
        ChildProcess child([&](int report, int) {
            return recordTestPattern(path, settings, m.frames, m.pause, report);
        });
        // The 'o' counts as one report: with framesBeforeKill at 2 three are awaited, 'o', 'f',
        // 'f', and with -1 just the 'o'.
        const std::size_t awaited = m.framesBeforeKill < 0 ? 1 : 1 + m.framesBeforeKill;
        ASSERT_GE(child.waitForReports(awaited).size(), awaited);
        std::this_thread::sleep_for(m.delay);
        child.kill(SIGKILL);
        const int status = child.wait();
        // An ordinary exit means the recording itself failed before the kill, and the checks below
        // would say nothing about a killed one.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        // Counted once the child is dead, when no further report can come. The child went on
        // writing during the delay, and a count taken before the kill could fall short of the
        // frames in the file.
        const std::string reports = child.pendingReports();
        reported = static_cast<std::size_t>(std::count(reports.begin(), reports.end(), 'f'));
    }

    const auto video = probeVideo(path);
    ASSERT_EQ(video.codecName.empty(), false) << video.error;
    // Every frame the child saw written is there; at most one more, half written, is not.
    EXPECT_GE(video.readFrames, static_cast<long long>(reported));
    // With 4 frames reported, 4 to 6 may be read: the kill can fall after a frame is written and
    // before its report is sent.
    EXPECT_LE(video.readFrames, static_cast<long long>(reported) + 2);
    // The header is at most the frame being written behind.
    EXPECT_GE(video.headerFrames, static_cast<long long>(reported) - 1);
    // With 4 frames reported, the header may say 3, 4 or 5.
    EXPECT_LE(video.headerFrames, static_cast<long long>(reported) + 1);
    // The index, as GStreamer and VLC read it, holds the same frames: at most the one being
    // written is missing.
    const auto index = testing_support::readOpenDmlIndex(path);
    EXPECT_EQ(index.error, "");
    // The one is added on the left because reported is unsigned: with no frame reported, reported
    // - 1 would wrap round to a huge number.
    EXPECT_GE(index.indexedFrames + 1, reported);
    // The index may lag behind the file, but it must not count a frame the file does not hold.
    EXPECT_LE(index.indexedFrames, index.framesInFile);

    PipelineWriter writer;
    const Result reopened = writer.open(path, settings);
    ASSERT_TRUE(reopened) << reopened.error();
    // Taken before anything is appended, as the kill leaves the exact number open; the checks
    // below count from it.
    const std::uint32_t kept = writer.frameCount();
    EXPECT_GE(kept, reported);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(writer.writeFrame(bgrFrame(m.width, m.height, i)));
    ASSERT_TRUE(writer.close());
    IoWorker::instance().drain(); // a file taken up again is completed there
    const auto joined = probeVideo(path);
    // The counts are exact from here on. The file was closed in order, so the leeway allowed after
    // the kill no longer applies.
    EXPECT_EQ(joined.readFrames, kept + 2);
    EXPECT_EQ(joined.headerFrames, kept + 2);
    EXPECT_EQ(joined.error, "");
    const auto reindexed = testing_support::readOpenDmlIndex(path);
    EXPECT_EQ(reindexed.error, "");
    EXPECT_FALSE(reindexed.lastDurationBehind);
    EXPECT_EQ(reindexed.indexedFrames, kept + 2);
}

// An uncompressed 1920x1080 frame is 1920 * 1080 * 3 = 6220800 bytes, long enough in the writing
// for a kill some hundred microseconds later to tear it. A thousand frames without a pause keep
// the child busy until then. "LongAfter" awaits all 30 frames, so that the kill finds the child
// idle.
INSTANTIATE_TEST_SUITE_P(
    Moments, KilledRecording,
    testing::Values(KillMoment{"RightAfterOpen", EncoderKind::MotionJpeg, 320, 240, -1,
                               std::chrono::microseconds(0), std::chrono::milliseconds(0), 0},
                    KillMoment{"MidFrameEarly", EncoderKind::Uncompressed, 1920, 1080, 2,
                               std::chrono::microseconds(300), std::chrono::milliseconds(0), 1000},
                    KillMoment{"MidFrameLater", EncoderKind::Uncompressed, 1920, 1080, 4,
                               std::chrono::microseconds(1700), std::chrono::milliseconds(0), 1000},
                    KillMoment{"MidFrameJpeg", EncoderKind::MotionJpeg, 1920, 1080, 3,
                               std::chrono::microseconds(900), std::chrono::milliseconds(0), 1000},
                    KillMoment{"LongAfter", EncoderKind::MotionJpeg, 320, 240, 30,
                               std::chrono::microseconds(1200000), std::chrono::milliseconds(20),
                               30},
                    // Eleven minutes of frames at the default interval, in two index chunks.
                    KillMoment{"InTheSecondIndexChunk", EncoderKind::MotionJpeg, 160, 120, 1300,
                               std::chrono::microseconds(0), std::chrono::milliseconds(0), 1500}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A file recorded with the first settings, damaged if between is set, and opened again with the
// second. The last three fields say what the joined file must show.
struct Reopening
{
    const char* name;
    AviWriterSettings first;
    AviWriterSettings second;
    std::function<void(const std::string& path)> between; // damage done to the first file
    int framesKept;                                       // of the first 5
    const char* codec;
    // The rate as the probe writes it, a fraction: a period of 500000 us gives "2/1", one of
    // 1000000 us gives "1/1".
    const char* frameRate;
};

std::string describe(const AviWriterSettings& s)
{
    return FrameEncoder::name(s.encoder.kind) + " " + std::to_string(s.width) + "x" +
           std::to_string(s.height) + " at " + std::to_string(s.microSecPerFrame) + " us";
}

// Prints both settings beside the name, so a failure can be understood without looking up its row.
void PrintTo(const Reopening& c, std::ostream* os)
{
    *os << c.name << ": " << describe(c.first) << ", then " << describe(c.second)
        << (c.between ? ", damaged between" : "") << ", " << c.framesKept << " frames kept";
}

class ReopenedRecording : public testing::TestWithParam<Reopening>
{
};

// Works on its own copy and returns it, so that a row of the table can be built in one expression.
AviWriterSettings withPeriod(AviWriterSettings settings, std::uint32_t period)
{
    settings.microSecPerFrame = period;
    return settings;
}

// A small segment size lets a few frames cross into a further RIFF segment.
AviWriterSettings withSegments(AviWriterSettings settings, std::uint64_t bytes)
{
    settings.segmentBytes = bytes;
    return settings;
}

// Takes 64 + 88 + 100 = 252 bytes off the end. It holds only for a closed file of exactly 5
// frames: with another number the index has another length, and the cut falls elsewhere.
void cutInsideLastFrame(const std::string& path)
{
    // A closed file ends with its idx1 for 5 frames, 8 + 5 * 16 bytes; the rest cuts the frame.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    ASSERT_EQ(::truncate(path.c_str(), info.st_size - 64 - 88 - 100), 0);
}

} // namespace

// Records 5 frames, damages the file if the case says so, opens it with the second settings,
// appends 3 frames and reads the result back with both the probe and the index reader.
TEST_P(ReopenedRecording, KeepsTheFramesTheFileHeldAndAppendsTheNewOnes)
{
    const Reopening c = GetParam();
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    record(path, c.first, 5);
    // Read before the damage, so that the frames which survive can be compared with what they
    // were.
    const auto before = readPackets(path);
    if (c.between)
        c.between(path);

    PipelineWriter writer;
    const Result reopened = writer.open(path, c.second);
    ASSERT_TRUE(reopened) << reopened.error();
    // Until the conversion is done the writer counts just the frames taken since opening, so the
    // check of the kept frames has to wait for the worker.
    IoWorker::instance().drain(); // a conversion runs there
    EXPECT_EQ(writer.frameCount(), std::uint32_t(c.framesKept));
    // Made in the second size and from the numbers 10 to 12, while the old frames came from 0 to
    // 4.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer.writeFrame(bgrFrame(c.second.width, c.second.height, 10 + i)));
    ASSERT_TRUE(writer.close());

    const auto video = probeVideo(path);
    EXPECT_EQ(video.readFrames, c.framesKept + 3) << video.error;
    EXPECT_EQ(video.headerFrames, c.framesKept + 3);
    EXPECT_EQ(video.codecName, c.codec);
    EXPECT_EQ(video.width, c.second.width);
    EXPECT_EQ(video.height, c.second.height);
    EXPECT_EQ(video.frameRate, c.frameRate);
    EXPECT_EQ(video.error, "");
    const auto index = testing_support::readOpenDmlIndex(path);
    EXPECT_EQ(index.error, "");
    EXPECT_EQ(index.indexedFrames, std::uint32_t(c.framesKept + 3));
    EXPECT_TRUE(index.oldIndex);
    // Comparing the widths is enough here, as the rows that change the height change the width
    // too. Another frame period alone still appends in place; after a conversion the packets are
    // encoded anew and cannot be compared.
    if (c.first.encoder == c.second.encoder && c.first.width == c.second.width) {
        // Appended in place: the old frames are untouched bytes.
        const auto after = readPackets(path);
        // Stops the test before the loop could read past the end of a shorter list.
        ASSERT_GE(after.size(), std::size_t(c.framesKept));
        for (int i = 0; i < c.framesKept; ++i)
            EXPECT_TRUE(after[i] == before[i]) << "frame " << i;
    }
    struct stat info
    {
    };
    // stat fails when the name does not exist, so a result other than 0 is the good one.
    EXPECT_NE(::stat((folder / ".rec.avi.joining").c_str(), &info), 0) << "temporary file left";
}

// "TornAndWithAnotherSize" needs the repair and the conversion together. "AcrossSegments" has
// frames of 57600 bytes in segments of 150000, two to a segment, so its first 5 frames already
// fill two segments and begin a third.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReopenedRecording,
    testing::Values(
        Reopening{"AfterCleanClose", settingsFor(EncoderKind::MotionJpeg, 320, 240),
                  settingsFor(EncoderKind::MotionJpeg, 320, 240), nullptr, 5, "mjpeg", "2/1"},
        Reopening{"WithTornLastFrame", settingsFor(EncoderKind::MotionJpeg, 320, 240),
                  settingsFor(EncoderKind::MotionJpeg, 320, 240), cutInsideLastFrame, 4, "mjpeg",
                  "2/1"},
        Reopening{"WithAnotherFramePeriod", settingsFor(EncoderKind::MotionJpeg, 320, 240),
                  withPeriod(settingsFor(EncoderKind::MotionJpeg, 320, 240), 1000000), nullptr, 5,
                  "mjpeg", "1/1"},
        Reopening{"WithAnotherSize", settingsFor(EncoderKind::MotionJpeg, 320, 240),
                  settingsFor(EncoderKind::MotionJpeg, 640, 480), nullptr, 5, "mjpeg", "2/1"},
        Reopening{"WithAnotherEncoder", settingsFor(EncoderKind::MotionJpeg, 320, 240),
                  settingsFor(EncoderKind::Uncompressed, 320, 240), nullptr, 5, "rawvideo", "2/1"},
        Reopening{"TornAndWithAnotherSize", settingsFor(EncoderKind::Uncompressed, 160, 120),
                  settingsFor(EncoderKind::MotionJpeg, 320, 240), cutInsideLastFrame, 4, "mjpeg",
                  "2/1"},
        Reopening{"AcrossSegments",
                  withSegments(settingsFor(EncoderKind::Uncompressed, 160, 120), 150000),
                  withSegments(settingsFor(EncoderKind::Uncompressed, 160, 120), 150000), nullptr,
                  5, "rawvideo", "2/1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The codec, size and rate are those the writer is then asked for, so the file differs from its
// own recordings in who made it.
TEST(AviWriterRecovery, AnotherMakersRecordingIsConvertedAndJoined)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    // Needs the ffmpeg program on the machine; without it the test fails here.
    ASSERT_TRUE(testing_support::runCommand("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                                       "testsrc=size=320x240:rate=2", "-frames:v",
                                                       "4", "-c:v", "mjpeg", path}));
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, settingsFor(EncoderKind::MotionJpeg, 320, 240)));
    IoWorker::instance().drain();
    EXPECT_EQ(writer.frameCount(), 4u);
    ASSERT_TRUE(writer.writeFrame(bgrFrame(320, 240, 0)));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(probeVideo(path).readFrames, 5);
}

// The frames are followed through three states: held while the worker is stopped, joined behind
// the old ones, and written straight to the file once the conversion is over.
TEST(AviWriterRecovery, FramesTakenWhileAnOldFileIsConvertedAreHeldAndFollowItsFrames)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    record(path, settingsFor(EncoderKind::Uncompressed, 160, 120), 4);

    PipelineWriter writer;
    std::vector<std::string> statuses;
    // The listener is filled by position. Ordinary status texts and completions go into one list,
    // to keep their order, and the prefix "done: " tells them apart.
    writer.setListener({[&](const std::string& text) { statuses.push_back(text); },
                        {},
                        [&](const std::string& text) { statuses.push_back("done: " + text); },
                        {}});
    // Set before opening: otherwise the worker might finish the conversion before the checks of
    // the time in between.
    WorkerGate gate;
    ASSERT_TRUE(writer.open(path, settingsFor(EncoderKind::MotionJpeg, 320, 240)));
    EXPECT_TRUE(writer.converting());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer.writeFrame(bgrFrame(320, 240, 20 + i)));
    // The old file is still the old recording: a crash now leaves it.
    const auto meanwhile = probeVideo(path);
    EXPECT_EQ(meanwhile.readFrames, 4) << meanwhile.error;
    EXPECT_EQ(meanwhile.codecName, "rawvideo");
    // Just the three held frames count so far; the four old ones join the count with the
    // conversion, which makes it 7.
    EXPECT_EQ(writer.frameCount(), 3u);

    // The gate has to open before the drain, which waits for the very jobs the gate holds back.
    gate.release();
    IoWorker::instance().drain();
    EXPECT_EQ(writer.frameCount(), 7u);
    ASSERT_TRUE(writer.writeFrame(bgrFrame(320, 240, 30)));
    ASSERT_TRUE(writer.close());

    const auto video = probeVideo(path);
    // 4 converted, 3 held and 1 written afterwards.
    EXPECT_EQ(video.readFrames, 8) << video.error;
    EXPECT_EQ(video.headerFrames, 8);
    EXPECT_EQ(video.codecName, "mjpeg");
    EXPECT_EQ(video.width, 320);
    ASSERT_FALSE(statuses.empty());
    EXPECT_THAT(statuses.front(), HasSubstr("Converting the recording in " + path));
    EXPECT_THAT(statuses.back(),
                HasSubstr("done: The recording in " + path + " is converted: 4 frames"));
}

// A conversion encodes the old frames anew: each keeps the time it was recorded at, and the
// frames held meanwhile keep theirs.
TEST(AviWriterRecovery, AConvertedRecordingKeepsEachFramesTime)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    // Whole seconds from a fixed start, so that the times read back can be compared exactly.
    const auto at = [](int second) {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1803891600 + second));
    };
    // The second serves twice, as the number the picture is made from and as the time of capture.
    auto frame = [&](int width, int height, int second) {
        Frame f = bgrFrame(width, height, second);
        f.captured = at(second);
        return f;
    };
    {
        // This writer is closed and gone before the second one opens the same file.
        PipelineWriter writer;
        ASSERT_TRUE(writer.open(path, settingsFor(EncoderKind::Uncompressed, 160, 120)));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(writer.writeFrame(frame(160, 120, i)));
        ASSERT_TRUE(writer.close());
    }
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, settingsFor(EncoderKind::MotionJpeg, 320, 240)));
    // Ten minutes after the old frames, so a held frame given a time that merely continues the old
    // ones would show. Without a gate the conversion may be over before these are written or not;
    // the times must come out the same.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(writer.writeFrame(frame(320, 240, 600 + i)));
    IoWorker::instance().drain();
    QCoreApplication::processEvents(); // the held frames follow the converted ones
    ASSERT_TRUE(writer.close());
    IoWorker::instance().drain();

    win::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const auto read = RecordedFrames::read(fd.get());
    // Two checks: that the reading succeeded, and that it found a recording.
    ASSERT_TRUE(read && *read);
    const std::vector<int> seconds = {0, 1, 2, 3, 600, 601};
    ASSERT_EQ((*read)->frames.size(), seconds.size());
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        // A frame need not have a time, so this is checked before the next line looks into it.
        ASSERT_TRUE((*read)->frames[i].time) << "frame " << i;
        EXPECT_EQ((*read)->frames[i].time->moment(), at(seconds[i])) << "frame " << i;
    }
    // Shows that the file read is the converted one and not the old uncompressed recording, which
    // holds the first four times as well.
    EXPECT_EQ((*read)->format.compression, makeFourcc('M', 'J', 'P', 'G'));
}

TEST(AviWriterRecovery, ClosingDuringAConversionLeavesTheRestToTheWorkerAndReopeningWaitsForIt)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    record(path, settingsFor(EncoderKind::MotionJpeg, 160, 120), 5);
    const AviWriterSettings uncompressed = settingsFor(EncoderKind::Uncompressed, 160, 120);
    // Declared outside the block: the same writer opens the file again after the gate is gone.
    PipelineWriter writer;
    {
        WorkerGate gate; // the conversion cannot even begin
        ASSERT_TRUE(writer.open(path, uncompressed));
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(writer.writeFrame(bgrFrame(160, 120, i)));
        // With the gate still shut, a close that waited for the conversion would hang the test
        // here.
        ASSERT_TRUE(writer.close()); // does not wait for the worker
        EXPECT_FALSE(writer.isOpen());
    }
    // Opening the file again waits until the worker has completed it with the frames held.
    ASSERT_TRUE(writer.open(path, uncompressed));
    // No drain comes before this check: 5 old and 2 held frames are counted right after opening,
    // which shows that opening did the waiting.
    EXPECT_EQ(writer.frameCount(), 7u);
    ASSERT_TRUE(writer.writeFrame(bgrFrame(160, 120, 9)));
    ASSERT_TRUE(writer.close());
    const auto video = probeVideo(path);
    EXPECT_EQ(video.readFrames, 8) << video.error;
    EXPECT_EQ(video.codecName, "rawvideo");
    struct stat info
    {
    };
    EXPECT_NE(::stat((folder / ".rec.avi.joining").c_str(), &info), 0) << "temporary file left";
}

TEST(AviWriterRecovery, AConversionThatFailsLeavesTheOldFileAndFailsTheFramesWithItsReason)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    record(path, settingsFor(EncoderKind::MotionJpeg, 160, 120), 3);
    // The temporary name is taken by a folder: the joined file cannot be made.
    ASSERT_EQ(::mkdir((folder / ".rec.avi.joining").c_str(), 0700), 0);
    PipelineWriter writer;
    std::vector<std::string> errors;
    writer.setListener({{}, [&](const std::string& text) { errors.push_back(text); }, {}, {}});
    // Holds the failure back until one frame has been accepted, so that there is a frame to lose.
    WorkerGate gate;
    ASSERT_TRUE(writer.open(path, settingsFor(EncoderKind::Uncompressed, 160, 120)));
    ASSERT_TRUE(writer.writeFrame(bgrFrame(160, 120, 0)));
    gate.release();
    IoWorker::instance().drain();
    // The failure and the lost frames are told together, in one message.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("Cannot convert the recording in " + path));
    EXPECT_THAT(errors[0], HasSubstr("the 1 frames taken meanwhile are lost"));
    // The writer stays open but takes no more frames, and each refusal repeats why the conversion
    // failed.
    const Result next = writer.writeFrame(bgrFrame(160, 120, 1));
    EXPECT_FALSE(next);
    EXPECT_THAT(next.error(), HasSubstr("Cannot convert the recording in " + path));
    EXPECT_TRUE(writer.close());
    // The old recording is still under its name, with its 3 frames in its old format.
    const auto video = probeVideo(path);
    EXPECT_EQ(video.readFrames, 3) << video.error;
    EXPECT_EQ(video.codecName, "mjpeg");
}

TEST(AviWriterRecovery, WritingAFrameNeverWaitsForTheSync)
{
    testing_support::SimulatedClock clock("2024-03-05 07:45:10");
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, settingsFor(EncoderKind::MotionJpeg, 160, 120)));
    // Lets the work of opening finish at the starting time, so the second until the next sync is
    // counted from there.
    IoWorker::instance().drain();
    WorkerGate gate; // the disk is stuck: no sync can finish
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(writer.writeFrame(bgrFrame(160, 120, 0)));
    EXPECT_EQ(IoWorker::instance().queued(), 0u); // the last sync is not a second old
    // The sync falls due within the second and is handed to the worker; frames go on meanwhile.
    clock.advance(std::chrono::milliseconds(899));
    EXPECT_EQ(IoWorker::instance().queued(), 0u);
    // 100 + 899 = 999 ms have passed without a job; these 2 ms make it 1001 and pass the second.
    // The clock alone brings the sync on, with no frame written in between.
    clock.advance(std::chrono::milliseconds(2));
    EXPECT_EQ(IoWorker::instance().queued(), 1u);
    // The worker is still held, so a write that waited for the sync would hang here.
    for (int i = 1; i < 5; ++i)
        ASSERT_TRUE(writer.writeFrame(bgrFrame(160, 120, i)));
    // The frames can be read though no sync has finished: other programs see written data through
    // the system's cache, and a sync matters for what survives a power failure.
    EXPECT_EQ(probeVideo(path).readFrames, 5);
    gate.release();
    IoWorker::instance().drain();
    ASSERT_TRUE(writer.close());
}

// What the file held stays, whole, beside it; the new name is not an hourly recording's, so no
// rotation deletes it.
void expectKeptAsideAndRecordedAnew(const TempFolder& folder, const std::string& name,
                                    const std::string& held)
{
    const std::string path = folder / name;
    PipelineWriter writer;
    // The time becomes part of the name the old file is given: 09:14:22 on 2027-03-01 gives
    // "20270301-091422".
    testing_support::SimulatedClock clock("2027-03-01 09:14:22");
    const Result r = writer.open(path, settingsFor(EncoderKind::MotionJpeg, 320, 240));
    ASSERT_TRUE(r) << r.error();
    // Opening succeeds and starts from nothing: no frame is taken from the file set aside.
    EXPECT_EQ(writer.frameCount(), 0u);
    ASSERT_TRUE(writer.writeFrame(bgrFrame(320, 240, 0)));
    ASSERT_TRUE(writer.close());
    IoWorker::instance().drain();
    // Split at the last dot, so "20270301_09.AVI" is looked for as
    // "20270301_09.kept-20270301-091422.AVI", its extension as it was.
    const std::string stem = name.substr(0, name.rfind('.'));
    const std::string extension = name.substr(name.rfind('.'));
    EXPECT_EQ(fileBytes(folder / (stem + ".kept-20270301-091422" + extension)), held);
    EXPECT_EQ(probeVideo(path).readFrames, 1);
}

TEST(AviWriterRecovery, AFileThatIsNoRecordingIsKeptAsideWholeAndTheHourRecordedAnew)
{
    TempFolder folder;
    folder.write("20270301_09.AVI", "shopping list: milk, bread\n");
    expectKeptAsideAndRecordedAnew(folder, "20270301_09.AVI", "shopping list: milk, bread\n");
}

// A header of lists nested 100000 deep: reading it must not run out of stack.
TEST(AviWriterRecovery, AHeaderOfDeeplyNestedListsIsKeptAsideWhole)
{
    // Deep enough that a reader calling itself once for each level would need a very large stack.
    constexpr int depth = 100000;
    // Lowest byte first, the order in which RIFF stores its sizes.
    auto u32 = [](std::uint32_t v) {
        std::string bytes;
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(v >> (8 * i));
        return bytes;
    };
    // Each list adds 12 bytes: "LIST", its size and its type. With the 4 bytes of "AVI " before
    // 100001 lists the size is 1200016, so the file is well formed by its lengths and is not cut
    // short.
    std::string riff = "RIFF" + u32(4 + 12 * (depth + 1)) + "AVI ";
    // A list's size covers its own type and all the lists inside it: 1200004 for the outermost, 4
    // for the innermost, which is empty.
    for (int level = 0; level <= depth; ++level)
        riff += "LIST" + u32(4 + 12 * (depth - level)) + (level == 0 ? "hdrl" : "odml");
    TempFolder folder;
    folder.write("nested.avi", riff);
    expectKeptAsideAndRecordedAnew(folder, "nested.avi", riff);
}

TEST(AviWriterRecovery, SegmentsPastTheSegmentSizeAreReadAsOneRecording)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    // 57600-byte frames in segments of at most 150000 bytes: two frames a segment.
    record(path, withSegments(settingsFor(EncoderKind::Uncompressed, 160, 120), 150000), 9);
    const std::string bytes = fileBytes(path);
    std::size_t segments = 0;
    for (auto at = bytes.find("AVIX"); at != std::string::npos; at = bytes.find("AVIX", at + 1))
        ++segments;
    // Nine frames at two a segment make five segments. The first is of type "AVI " and is not
    // counted here; the four after it are "AVIX".
    EXPECT_EQ(segments, 4u);
    const auto video = probeVideo(path);
    EXPECT_EQ(video.readFrames, 9);
    // The header's count must cover the whole file and not just the first segment.
    EXPECT_EQ(video.headerFrames, 9);
    EXPECT_EQ(video.error, "");
}

// While the old frames are converted, a crash leaves the old file or the joined one.
TEST(AviWriterRecovery, KillDuringConversionLeavesTheOldOrTheJoinedFile)
{
    // The new pictures are larger and uncompressed, which gives the conversion enough to write for
    // a kill to find it at work.
    const AviWriterSettings oldFormat = settingsFor(EncoderKind::MotionJpeg, 640, 480);
    const AviWriterSettings newFormat = settingsFor(EncoderKind::Uncompressed, 1280, 720);
    // Where each kill falls depends on the machine. The checks below therefore accept either file,
    // but nothing in between.
    for (auto delay : {std::chrono::milliseconds(1), std::chrono::milliseconds(30),
                       std::chrono::milliseconds(90)}) {
        TempFolder folder;
        const std::string path = folder / "rec.avi";
        record(path, oldFormat, 16);
        ChildProcess child([&](int report, int) {
            // Sent before the file is opened, so the delay runs from before the conversion begins.
            ChildProcess::report(report, 'o');
            PipelineWriter writer;
            (void)writer.open(path, newFormat);
            IoWorker::instance().drain(); // the conversion runs there
            ChildProcess::report(report, 'j');
            for (;;)
                ::pause();
            // Not reached, but it makes the lambda return an int, the exit code ChildProcess
            // takes.
            return 0;
        });
        ASSERT_EQ(child.waitForReports(1).substr(0, 1), "o");
        std::this_thread::sleep_for(delay);
        child.kill(SIGKILL);
        child.wait();
        const auto video = probeVideo(path);
        // No frame is added in this test, so the old file and the joined one must both hold 16.
        EXPECT_EQ(video.readFrames, 16) << "after " << delay.count() << " ms";
        // The codec tells which file was left, and the size must belong to the same one: a mixture
        // of the two would fail.
        if (video.codecName == "mjpeg") {
            EXPECT_EQ(video.width, 640);
        } else {
            EXPECT_EQ(video.codecName, "rawvideo");
            EXPECT_EQ(video.width, 1280);
        }
    }
}

TEST(AviWriterRecovery, FullDiskFailsTheFrameKeepsTheFileAndRecordingResumesInIt)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    AviWriterSettings settings = settingsFor(EncoderKind::Uncompressed, 160, 120);
    settings.stamp = false;
    // Runs in a child because the size limit holds for the whole process. The limit's signal is
    // ignored there, as it would otherwise end the child; the write then fails with an error, much
    // as on a full disk.
    ChildProcess child([&](int report, int command) {
        ::signal(SIGXFSZ, SIG_IGN);
        PipelineWriter writer;
        if (!writer.open(path, settings))
            return 2;
        for (int i = 0; i < 3; ++i)
            if (!writer.writeFrame(bgrFrame(160, 120, i)))
                return 3;
        struct stat info
        {
        };
        ::stat(path.c_str(), &info);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Leaves room for one more frame of 57600 bytes and 30000 bytes of the next, so frame 3
        // fits and frame 4 breaks off partway. Only the soft limit is lowered; the hard one stays,
        // so the child may raise it again.
        const rlimit full{static_cast<rlim_t>(info.st_size + 57600 + 30000), limit.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &full);
        if (!writer.writeFrame(bgrFrame(160, 120, 3)))
            return 4;
        const Result failed = writer.writeFrame(bgrFrame(160, 120, 4));
        if (failed)
            return 5;
        // The message goes to the parent one character at a time, with the line end to mark where
        // it stops.
        for (char c : failed.error() + "\n")
            ChildProcess::report(report, c);
        // Holds the child with its writer open and the limit in force, so the parent sees the file
        // as the failed write left it.
        ChildProcess::receive(command); // the parent looks at the file meanwhile
        ::setrlimit(RLIMIT_FSIZE, &limit);
        if (!writer.writeFrame(bgrFrame(160, 120, 5)))
            return 6;
        return writer.close() ? 0 : 7;
    });
    const std::string error = child.waitForReport('\n');
    // If the child ended early there is no message, and its exit code tells which step failed.
    ASSERT_FALSE(error.empty()) << "the child ended with " << child.wait();
    EXPECT_THAT(error, HasSubstr("Cannot write a frame to " + path + ": File too large"));

    const auto meanwhile = probeVideo(path);
    // The three first frames and the one that still fitted; the part written of the next must not
    // be counted by the probe, the header or the index.
    EXPECT_EQ(meanwhile.readFrames, 4);
    EXPECT_EQ(meanwhile.headerFrames, 4);
    EXPECT_EQ(testing_support::readOpenDmlIndex(path).indexedFrames, 4u);

    child.send('g');
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto after = probeVideo(path);
    // The 4 frames from before and the one written after the limit was lifted. The refused frame
    // is missing, and the recording goes on in the same file without a gap in its index.
    EXPECT_EQ(after.readFrames, 5);
    EXPECT_EQ(after.headerFrames, 5);
    EXPECT_EQ(after.error, "");
    const auto index = testing_support::readOpenDmlIndex(path);
    EXPECT_EQ(index.error, "");
    EXPECT_EQ(index.indexedFrames, 5u);
}
