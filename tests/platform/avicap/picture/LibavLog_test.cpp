// SPDX-License-Identifier: GPL-2.0-or-later
// The libraries' log in ours: once per cause however often it comes, from any thread, and nothing
// of libx264's chatter on stderr.
#include "platform/avicap/picture/LibavLog.h"

#include "platform/avicap/writer/AviWriter.h"
#include "platform/win/services/IoWorker.h"
#include "support/avicap/base/TestFrames.h"
#include "support/avicap/writer/PipelineWriter.h"
#include "support/vcl/EventLogCapture.h"
#include "support/vcl/TempFolder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

using namespace avicap;
using testing::HasSubstr;
using testing_support::EventLogCapture;
using testing_support::PipelineWriter;
using testing_support::TempFolder;

namespace {

// What libav hands av_log: a struct whose first member points at its class.
struct Context
{
    const AVClass* avClass;
};

const AVClass ProbeClass = [] {
    AVClass avClass{};
    avClass.class_name = "AVFormatContext";
    avClass.item_name = av_default_item_name;
    avClass.version = LIBAVUTIL_VERSION_INT;
    return avClass;
}();

} // namespace

TEST(LibavLog, AWarningGivenForEveryFrameIsLoggedOnce)
{
    routeLibavLog();
    EventLogCapture log;
    Context probe{&ProbeClass};
    // An hour of frames at 500 ms, each retrying a file libav cannot make out.
    for (int frame = 0; frame < 7200; ++frame)
        av_log(&probe, AV_LOG_WARNING,
               "Format %s detected only with low score of %d, misdetection possible!\n", "tty",
               1 + frame % 25);
    const auto lines = log.containing("low score");
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(log.lines());
    EXPECT_THAT(lines[0], testing::StartsWith("lapsecam.libav: [AVFormatContext @ "));
    EXPECT_THAT(
        lines[0],
        HasSubstr("] Format tty detected only with low score of 1, misdetection possible!"));
    EXPECT_EQ(log.lines().size(), 1u);
}

// A line of FFmpeg's may carry a URL with a camera's password, as written or percent-encoded.
TEST(LibavLog, ACamerasPasswordNeverReachesTheLog)
{
    routeLibavLog();
    hideInLibavLog("p@ss:w0rd");
    EventLogCapture log;
    Context probe{&ProbeClass};
    av_log(&probe, AV_LOG_ERROR, "Connection to %s failed\n", "tcp://ann:other@192.0.2.10:554");
    av_log(&probe, AV_LOG_ERROR, "Cannot open %s\n", "rtsp://ann:p%40ss%3Aw0rd@192.0.2.10/s");
    av_log(&probe, AV_LOG_WARNING, "bad answer: user=ann pwd=%s\n", "p@ss:w0rd");
    ASSERT_EQ(log.lines().size(), 3u) << testing::PrintToString(log.lines());
    EXPECT_THAT(log.lines()[0], HasSubstr("Connection to tcp://ann@192.0.2.10:554 failed"));
    EXPECT_THAT(log.lines()[1], HasSubstr("Cannot open rtsp://ann@192.0.2.10/s"));
    EXPECT_THAT(log.lines()[2], HasSubstr("user=ann pwd=***"));
    for (const std::string& line : log.lines()) {
        EXPECT_THAT(line, testing::Not(HasSubstr("w0rd")));
        EXPECT_THAT(line, testing::Not(HasSubstr("other")));
    }
}

TEST(LibavLog, EachCauseIsLoggedAndInformationIsNot)
{
    routeLibavLog();
    EventLogCapture log;
    Context probe{&ProbeClass};
    for (int i = 0; i < 3; ++i) {
        av_log(&probe, AV_LOG_ERROR, "first cause %d\n", i);
        av_log(&probe, AV_LOG_WARNING, "second cause %d\n", i);
        av_log(&probe, AV_LOG_INFO, "frame I:%d Avg QP:20.00 size: 1234\n", i);
        av_log(&probe, AV_LOG_DEBUG, "debugging %d\n", i);
    }
    EXPECT_EQ(log.containing("first cause 0").size(), 1u);
    EXPECT_EQ(log.containing("second cause 0").size(), 1u);
    EXPECT_EQ(log.lines().size(), 2u) << testing::PrintToString(log.lines());
}

TEST(LibavLog, ThreadsLoggingAtOnceGiveOneLine)
{
    routeLibavLog();
    EventLogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            Context probe{&ProbeClass};
            for (int i = 0; i < 2000; ++i)
                av_log(&probe, AV_LOG_WARNING, "from a worker: %d %d\n", t, i);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(log.containing("from a worker").size(), 1u) << testing::PrintToString(log.lines());
}

// libx264 writes its banner and a dozen statistics lines for every file it encodes.
TEST(LibavLog, RecordingWithH264WritesNothingToStderr)
{
    TempFolder folder;
    const std::string captured = folder / "stderr";
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);
    EventLogCapture log;
    bool recorded = true;
    {
        AviWriterSettings settings;
        settings.encoder.kind = EncoderKind::H264;
        settings.width = 160;
        settings.height = 120;
        settings.microSecPerFrame = 500000;
        for (const char* name : {"a.avi", "b.avi"}) {
            PipelineWriter writer;
            recorded = recorded && writer.open(folder / name, settings);
            for (int i = 0; i < 5; ++i)
                recorded = recorded && writer.writeFrame(testing_support::bgrFrame(160, 120, i));
            recorded = recorded && writer.close();
        }
        win::IoWorker::instance().drain();
    }
    ::dup2(saved, 2);
    ::close(saved);
    ASSERT_TRUE(recorded);
    std::ifstream in(captured);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
    EXPECT_TRUE(log.containing("x264").empty()) << testing::PrintToString(log.lines());
}
