// SPDX-License-Identifier: GPL-2.0-or-later
// The network camera driver against real servers on the loopback: ffmpeg's Motion JPEG over
// HTTP, GStreamer's RTSP server, a snapshot server.
#include "platform/avicap/drivers/network/NetworkCamera.h"
#include "support/avicap/drivers/network/CameraServer.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

#include <chrono>
#include <functional>

namespace avicap {
namespace {

using testing_support::CameraServer;
using namespace std::chrono_literals;

// Runs the event loop until done() or the time is up.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct Listened
{
    int frames = 0;
    std::vector<std::string> errors;
};

void listen(CaptureDriver& driver, Listened& listened)
{
    driver.setFrameListener([&listened] { ++listened.frames; });
    driver.setErrorListener([&listened](const std::string& e) { listened.errors.push_back(e); });
}

std::shared_ptr<const Frame> newest(CaptureDriver& driver)
{
    std::shared_ptr<const Frame> frame;
    waitFor([&] {
        auto got = driver.newestFrame();
        if (got)
            frame = *got;
        return got.ok();
    });
    return frame;
}

TEST(NetworkDriver, ReadsHttpMotionJpegAsTheCameraSentIt)
{
    const auto server = CameraServer::ffmpegMjpeg("320x240", 10);
    NetworkCamera camera;
    camera.name = "Yard";
    camera.url = "http://127.0.0.1:" + std::to_string(server->port()) + "/cam.mjpg";
    const auto driver = makeNetworkDriver(camera);
    Listened listened;
    listen(*driver, listened);
    ASSERT_TRUE(driver->connect().ok());
    const auto frame = newest(*driver);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->jpeg);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    EXPECT_EQ(driver->format().width, 320);
    EXPECT_TRUE(waitFor([&] { return listened.frames >= 5; }));
    driver->disconnect();
}

TEST(NetworkDriver, DecodesRtspH264)
{
    const auto server = CameraServer::rtsp({"--codec", "h264", "--size", "320x240"});
    NetworkCamera camera;
    camera.url = "rtsp://127.0.0.1:" + std::to_string(server->port()) + "/cam";
    const auto driver = makeNetworkDriver(camera);
    Listened listened;
    listen(*driver, listened);
    ASSERT_TRUE(driver->connect().ok());
    const auto frame = newest(*driver);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->jpeg);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    EXPECT_EQ(frame->pixelFormat, AV_PIX_FMT_YUV420P);
    driver->disconnect();
}

} // namespace
} // namespace avicap
