// SPDX-License-Identifier: GPL-2.0-or-later
// Network cameras recorded through the capture window as a V4L2 camera is: frames at the
// interval into a file players read, the source's picture in it, a Motion JPEG camera's pictures
// written as they came, and a camera lost and back recorded on into the same file.
#include "platform/avicap/drivers/network/NetworkCamera.h"
#include "platform/win/Window.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/drivers/network/CameraServer.h"
#include "support/avicap/window/CaptureRecordingFixture.h"
#include "support/vcl/EventLogCapture.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>

namespace avicap {
namespace {

using namespace std::chrono_literals;
using testing_support::CameraServer;
using testing_support::ProbedVideo;
using testing_support::probeVideo;

class NetworkRecordingTest : public CaptureRecordingFixture
{
protected:
    NetworkRecordingTest() { createWindow(); }
    ~NetworkRecordingTest() override
    {
        if (window != nullptr)
            DestroyWindow(window);
        window = nullptr;
    }

    void connectCamera(const std::string& url)
    {
        NetworkCamera camera;
        camera.name = "Drive";
        camera.url = url;
        install({{0, makeNetworkDriver(camera)}});
        ASSERT_NE(connect(0), 0) << lastError();
    }

    static void spin(std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Opens path once the camera told its size (the recording takes the stream's), as a Start's
    // file is tried again at every tick.
    void openWhenSized(const std::string& path, DWORD microSecPerFrame)
    {
        const auto end = std::chrono::steady_clock::now() + 15s;
        while (open(path, microSecPerFrame) == 0 && std::chrono::steady_clock::now() < end)
            spin(100ms);
        ASSERT_NE(status().uiImageWidth, 0u);
    }

    // One frame each period for duration, as Timer1 asks: the frames written.
    int record(std::chrono::milliseconds period, std::chrono::milliseconds duration)
    {
        int written = 0;
        const auto start = std::chrono::steady_clock::now();
        for (auto next = start + period; next <= start + duration; next += period) {
            spin(std::chrono::duration_cast<std::chrono::milliseconds>(
                next - std::chrono::steady_clock::now()));
            if (send(msg::SingleFrame) != 0)
                ++written;
        }
        return written;
    }
};

// RGB of a decoded RGB24 picture at a point.
std::array<int, 3> rgbAt(const std::vector<std::uint8_t>& rgb, int width, int x, int y)
{
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

TEST_F(NetworkRecordingTest, RtspH264IsRecordedAtTheIntervalWithTheSourcesPicture)
{
    const auto server = CameraServer::rtsp({"--codec", "h264", "--size", "320x240"});
    connectCamera("rtsp://127.0.0.1:" + std::to_string(server->port()) + "/cam");
    const std::string path = file("drive.avi");
    openWhenSized(path, 250000);
    spin(1000ms); // past the server's first, grey picture
    const int written = record(250ms, 3000ms);
    ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();
    EXPECT_GE(written, 11);
    EXPECT_LE(written, 12);

    const ProbedVideo video = probeVideo(path);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
    EXPECT_EQ(video.readFrames, written);
    const auto rgb = testing_support::firstFrameRgb24(path);
    ASSERT_EQ(rgb.size(), 320u * 240 * 3);
    // videotestsrc's bars below the clock and the stamp: yellow in the second, blue in the last.
    const auto yellow = rgbAt(rgb, 320, 320 * 3 / 14, 144);
    const auto blue = rgbAt(rgb, 320, 320 * 13 / 14, 144);
    EXPECT_GT(yellow[0], 200);
    EXPECT_GT(yellow[1], 200);
    EXPECT_LT(yellow[2], 60);
    EXPECT_LT(blue[0], 60);
    EXPECT_LT(blue[1], 60);
    EXPECT_GT(blue[2], 200);
}

// At the camera's size with no stamp, its JPEGs go into the file as they came: ffmpeg's encoder
// leaves its name in a comment the program's own encoder never writes.
TEST_F(NetworkRecordingTest, AMotionJpegCamerasPicturesAreWrittenAsTheyCame)
{
    const auto server = CameraServer::ffmpegMjpeg("320x240", 10);
    connectCamera("http://127.0.0.1:" + std::to_string(server->port()) + "/cam.mjpg");
    setStamp(false);
    const std::string path = file("mjpeg.avi");
    openWhenSized(path, 200000);
    const int written = record(200ms, 1000ms);
    ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();
    EXPECT_GE(written, 4);
    const auto packets = testing_support::readPackets(path);
    ASSERT_EQ(static_cast<int>(packets.size()), written);
    for (const auto& packet : packets) {
        const std::string bytes(packet.begin(), packet.end());
        EXPECT_NE(bytes.find("Lavc"), std::string::npos);
    }
}

TEST_F(NetworkRecordingTest, ACameraLostAndBackIsRecordedOnIntoTheSameFile)
{
    const auto server = CameraServer::rtsp({"--codec", "h264"});
    const auto proxy = CameraServer::python(
        "fault_proxy.py", {"--target", "127.0.0.1:" + std::to_string(server->port())});
    connectCamera("rtsp://127.0.0.1:" + std::to_string(proxy->port()) + "/cam");
    const std::string path = file("gate.avi");
    openWhenSized(path, 250000);
    const int before = record(250ms, 1000ms);
    proxy->command("refuse");
    proxy->command("cut");
    proxy->command("refuse");
    const int during = record(250ms, 1500ms);
    proxy->command("pass");
    spin(4000ms); // the next try, 1 s then 2 s after the loss
    const int after = record(250ms, 1000ms);
    ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();
    EXPECT_GE(before, 3);
    EXPECT_GE(after, 3);
    EXPECT_LE(during, 2); // the frames of the moment before the loss was seen
    const ProbedVideo video = probeVideo(path);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.readFrames, before + during + after);
    const auto lost = std::find_if(errors.begin(), errors.end(), [](const Report& r) {
        return r.text.find("Drive") != std::string::npos;
    });
    EXPECT_NE(lost, errors.end());
}

// A camera set to another size comes back with it: the file keeps its own, one line says so.
TEST_F(NetworkRecordingTest, AStreamThatChangesItsSizeIsRecordedAtTheFilesSize)
{
    const int port = CameraServer::freePort();
    auto server = CameraServer::rtsp(
        {"--codec", "h264", "--size", "320x240", "--port", std::to_string(port)});
    testing_support::EventLogCapture log;
    connectCamera("rtsp://127.0.0.1:" + std::to_string(port) + "/cam");
    const std::string path = file("resized.avi");
    openWhenSized(path, 250000);
    const int before = record(250ms, 1000ms);
    server.reset();
    server = CameraServer::rtsp(
        {"--codec", "h264", "--size", "640x480", "--port", std::to_string(port)});
    // Lost, then back at 640x480 after the next try.
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (log.containing("changed its picture").empty() && std::chrono::steady_clock::now() < end)
        spin(100ms);
    const int after = record(250ms, 1000ms);
    ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();
    EXPECT_GE(before, 3);
    EXPECT_GE(after, 3);
    const auto changed = log.containing("changed its picture from 320x240 to 640x480");
    EXPECT_EQ(changed.size(), 1u) << testing::PrintToString(log.lines());
    const ProbedVideo video = probeVideo(path);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
    EXPECT_EQ(video.readFrames, before + after);
}

} // namespace
} // namespace avicap
