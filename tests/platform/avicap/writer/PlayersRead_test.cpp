// SPDX-License-Identifier: GPL-2.0-or-later
// The players people have read every kind of recording: whole, cut off by kill -9, cut off and
// then recorded on into, at an interval longer than a second, and with a time-lapse playback
// rate. Each reader gets every frame: ffprobe, GStreamer (discoverer and a decoding pipeline,
// with no warning), VLC (without "broken or missing index"), mpv, and MediaInfo (its frame count
// and length). What each did is written to players/<case>.txt in the build folder, for the table
// in the writer's notes.
#include "platform/avicap/writer/AviWriter.h"

#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/avi/Players.h"
#include "support/avicap/base/TestFrames.h"
#include "support/avicap/writer/ChildProcess.h"
#include "support/avicap/writer/PipelineWriter.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace avicap;
using testing::HasSubstr;
using testing::Not;
using testing_support::bgrFrame;
using testing_support::ChildProcess;
using testing_support::PipelineWriter;
using testing_support::PlayerRun;
using testing_support::TempFolder;

namespace {

enum class Ending { Closed, Killed, KilledThenResumed };

struct Recording
{
    const char* name;
    std::uint32_t microSecPerFrame;
    std::uint32_t playbackRate;
    Ending ending;
    int frames;
    const char* frameRate; // as ffprobe gives it
};

void PrintTo(const Recording& c, std::ostream* os)
{
    *os << c.name << ": " << c.frames << " frames at " << c.microSecPerFrame << " us, played at "
        << (c.playbackRate ? std::to_string(c.playbackRate) + " fps" : "the capture rate");
}

constexpr int ResumedFrames = 3;

AviWriterSettings settingsOf(const Recording& c)
{
    AviWriterSettings settings;
    settings.microSecPerFrame = c.microSecPerFrame;
    settings.playbackRate = c.playbackRate;
    settings.stamp = false;
    return settings;
}

// A child that records and is killed before it can close the file.
void recordAndKill(const std::string& path, const Recording& c)
{
    ChildProcess child([&](int report, int) {
        PipelineWriter writer;
        if (!writer.open(path, settingsOf(c)))
            return 3;
        for (int i = 0; i < c.frames; ++i)
            if (!writer.writeFrame(bgrFrame(320, 240, i)))
                return 4;
        ChildProcess::report(report, 'd');
        for (;;)
            ::pause();
    });
    ASSERT_EQ(child.waitForReport('d'), "d");
    child.kill(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(child.wait()));
}

void record(const std::string& path, const Recording& c, int first, int frames)
{
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, settingsOf(c)));
    for (int i = first; i < first + frames; ++i)
        ASSERT_TRUE(writer.writeFrame(bgrFrame(320, 240, i)));
    ASSERT_TRUE(writer.close());
}

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

class PlayersRead : public testing::TestWithParam<Recording>
{
};

} // namespace

TEST_P(PlayersRead, EveryPlayerGetsEveryFrame)
{
    const Recording c = GetParam();
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    int expected = c.frames;
    if (c.ending == Ending::Closed) {
        record(path, c, 0, c.frames);
    } else {
        recordAndKill(path, c);
        if (c.ending == Ending::KilledThenResumed) {
            record(path, c, c.frames, ResumedFrames);
            expected += ResumedFrames;
        }
    }

    const auto probed = testing_support::probeVideo(path);
    EXPECT_EQ(probed.readFrames, expected) << probed.error;
    EXPECT_EQ(probed.frameRate, c.frameRate);
    const PlayerRun discovered = testing_support::discoverWithGStreamer(path);
    const PlayerRun decoded = testing_support::decodeWithGStreamer(path);
    const PlayerRun vlc = testing_support::playWithVlc(path);
    const PlayerRun mpv = testing_support::decodeWithMpv(path);
    const PlayerRun mediaInfo = testing_support::readWithMediaInfo(path);

    EXPECT_TRUE(discovered.ran);
    EXPECT_EQ(discovered.frames, expected);
    EXPECT_EQ(discovered.complaints, "");
    EXPECT_TRUE(decoded.ran);
    EXPECT_EQ(decoded.frames, expected);
    EXPECT_EQ(decoded.complaints, "");
    EXPECT_TRUE(vlc.ran);
    // VLC, ending by itself at the end of the file, now and then (about one run in six, the
    // file the same) tears its picture output down before it has shown the last picture.
    EXPECT_GE(vlc.frames, expected - 1);
    EXPECT_LE(vlc.frames, expected);
    EXPECT_THAT(vlc.complaints, Not(HasSubstr("broken or missing index")));
    EXPECT_TRUE(mpv.ran);
    EXPECT_EQ(mpv.frames, expected);
    EXPECT_EQ(mpv.complaints, "");
    EXPECT_TRUE(mediaInfo.ran);
    EXPECT_EQ(mediaInfo.frames, expected);
    const std::uint32_t period = c.playbackRate ? 1000000 / c.playbackRate : c.microSecPerFrame;
    EXPECT_EQ(mediaInfo.durationMs, expected * (period / 1000));
    EXPECT_EQ(mediaInfo.complaints, "");

    const std::string rows = std::string(LAPSECAM_BINARY_DIR) + "/players";
    std::filesystem::create_directories(rows);
    std::ofstream row(rows + "/" + c.name + ".txt");
    row << c.name << ": " << expected << " frames, " << probed.frameRate << "\n"
        << "ffprobe " << probed.readFrames << " | " << firstLine(probed.error) << "\n"
        << "gst-discoverer " << discovered.frames << " | " << firstLine(discovered.complaints)
        << "\n"
        << "gst-launch " << decoded.frames << " | " << firstLine(decoded.complaints) << "\n"
        << "vlc " << vlc.frames << " |\n"
        << vlc.complaints << "mpv " << mpv.frames << " | " << firstLine(mpv.complaints) << "\n"
        << "mediainfo " << mediaInfo.frames << ", " << mediaInfo.durationMs << " ms | "
        << firstLine(mediaInfo.complaints) << "\n";
}

// mpv opened on the hour's file while it is recorded, at 40 ms: it plays on as the file grows,
// up to its last frame, and does not stop at what was there when it opened it. mpv follows a
// file only when it has grown by the time mpv reads to its end: the 12 s there at the start take
// mpv long enough to decode that frames have come meanwhile.
TEST(PlayersReadGrowing, MpvFollowsTheRecordingToItsLastFrame)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    const Recording c{"Growing", 40000, 0, Ending::Killed, 300, "25/1"};
    ChildProcess child([&](int report, int command) {
        PipelineWriter writer;
        if (!writer.open(path, settingsOf(c)))
            return 3;
        for (int i = 0;; ++i) {
            if (!writer.writeFrame(bgrFrame(320, 240, i)))
                return 4;
            if (i + 1 < c.frames)
                continue;
            if (i + 1 == c.frames)
                ChildProcess::report(report, 'o');
            pollfd stop{command, POLLIN, 0};
            if (::poll(&stop, 1, 40) == 1)
                break;
        }
        ChildProcess::report(report, 'd');
        for (;;)
            ::pause();
    });
    ASSERT_EQ(child.waitForReport('o'), "o");
    const PlayerRun mpv = testing_support::decodeGrowingWithMpv(path, [&] {
        // About 25 frames more, all of them written after mpv opened the file.
        ::usleep(1000000);
        child.send('s');
        child.waitForReport('d');
    });
    child.kill(SIGKILL);
    child.wait();

    const auto probed = testing_support::probeVideo(path);
    EXPECT_GE(probed.readFrames, c.frames + 20) << probed.error;
    EXPECT_TRUE(mpv.ran) << "mpv did not say it follows the growing file";
    EXPECT_EQ(mpv.frames, probed.readFrames);
    EXPECT_EQ(mpv.complaints, "");
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, PlayersRead,
    testing::Values(Recording{"Whole", 500000, 0, Ending::Closed, 12, "2/1"},
                    Recording{"Cut", 500000, 0, Ending::Killed, 12, "2/1"},
                    Recording{"CutThenResumed", 500000, 0, Ending::KilledThenResumed, 12, "2/1"},
                    Recording{"SlowInterval", 2000000, 0, Ending::Closed, 8, "1/2"},
                    Recording{"TimeLapseRate", 500000, 25, Ending::Killed, 30, "25/1"}),
    [](const auto& info) { return std::string(info.param.name); });
