// SPDX-License-Identifier: GPL-2.0-or-later
// The network camera driver against real servers on the loopback: ffmpeg's Motion JPEG over
// HTTP, GStreamer's RTSP server, a snapshot server.
#include "platform/avicap/drivers/network/NetworkCamera.h"
#include "support/avicap/drivers/network/CameraServer.h"
#include "support/vcl/EventLogCapture.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace avicap {
namespace {

using testing_support::CameraServer;
using namespace std::chrono_literals;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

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

std::string rtspUrl(int port)
{
    return "rtsp://127.0.0.1:" + std::to_string(port) + "/cam";
}

// The longest a call on this thread took.
class LongestCall
{
public:
    template <typename Call> void measure(Call call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        m_longest = std::max(m_longest, std::chrono::steady_clock::now() - start);
    }
    std::chrono::milliseconds longest() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_longest);
    }

private:
    std::chrono::steady_clock::duration m_longest{};
};

// Calls newestFrame every 20 ms for a while, measuring each call.
void pollFor(CaptureDriver& driver, std::chrono::milliseconds duration, LongestCall& calls)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        calls.measure([&] { (void)driver.newestFrame(); });
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The Y, U and V of a decoded YUV 4:2:0 picture at a point.
std::array<int, 3> yuvAt(const Frame& frame, int x, int y)
{
    const int w = frame.width;
    const int h = frame.height;
    const std::uint8_t* planeY = frame.data.data();
    const std::uint8_t* planeU = planeY + w * h;
    const std::uint8_t* planeV = planeU + (w / 2) * (h / 2);
    return {planeY[y * w + x], planeU[(y / 2) * (w / 2) + x / 2],
            planeV[(y / 2) * (w / 2) + x / 2]};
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

struct RtspCase
{
    const char* codec;
    NetworkCamera::Transport transport;
    const char* description;
};

void PrintTo(const RtspCase& c, std::ostream* out)
{
    *out << c.codec << (c.transport == NetworkCamera::Transport::Udp ? " over UDP" : " over TCP");
}

class NetworkRtsp : public testing::TestWithParam<RtspCase>
{
};

TEST_P(NetworkRtsp, DecodesTheSourcesPictureStampedWithItsArrival)
{
    const RtspCase& c = GetParam();
    const auto server = CameraServer::rtsp({"--codec", c.codec, "--size", "320x240"});
    NetworkCamera camera;
    camera.url = "rtsp://127.0.0.1:" + std::to_string(server->port()) + "/cam";
    camera.transport = c.transport;
    const auto driver = makeNetworkDriver(camera);
    Listened listened;
    listen(*driver, listened);
    ASSERT_TRUE(driver->connect().ok());
    ASSERT_TRUE(newest(*driver));
    // The server's first picture is grey, as it is to ffmpeg's client too.
    waitFor([] { return false; }, 1000ms);
    const auto frame = newest(*driver);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->jpeg);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    EXPECT_EQ(frame->pixelFormat, AV_PIX_FMT_YUV420P);
    // videotestsrc's colour bars in their places, below the clock: yellow (high Y, low U), then
    // cyan, ..., blue (low Y, high U) in the seventh.
    const int y = frame->height * 3 / 5;
    const auto yellow = yuvAt(*frame, frame->width * 3 / 14, y);
    const auto blue = yuvAt(*frame, frame->width * 13 / 14, y);
    EXPECT_GT(yellow[0], 150);
    EXPECT_LT(yellow[1], 60);
    EXPECT_LT(blue[0], 60);
    EXPECT_GT(blue[1], 180);
    EXPECT_EQ(driver->format().description, c.description);
    // When it arrived, in the program's clock; not the camera's timestamps.
    const auto age = std::chrono::system_clock::now() - frame->captured;
    EXPECT_GE(age, 0s);
    EXPECT_LT(age, 1s);
    driver->disconnect();
}

INSTANTIATE_TEST_SUITE_P(Codecs, NetworkRtsp,
                         testing::Values(RtspCase{"h264", NetworkCamera::Transport::Tcp, "H.264"},
                                         RtspCase{"h265", NetworkCamera::Transport::Tcp, "H.265"},
                                         RtspCase{"h264", NetworkCamera::Transport::Udp, "H.264"}),
                         [](const testing::TestParamInfo<RtspCase>& info) {
                             return std::string(info.param.codec) +
                                    (info.param.transport == NetworkCamera::Transport::Udp
                                         ? "_udp"
                                         : "_tcp");
                         });

// RTP over UDP chosen, the camera refuses it: TCP it is.
TEST(NetworkDriver, FallsBackToTcpWhenTheCameraRefusesUdp)
{
    const auto server = CameraServer::rtsp({"--codec", "h264", "--tcp-only"});
    NetworkCamera camera;
    camera.url = rtspUrl(server->port());
    camera.transport = NetworkCamera::Transport::Udp;
    const auto driver = makeNetworkDriver(camera);
    Listened listened;
    listen(*driver, listened);
    ASSERT_TRUE(driver->connect().ok());
    ASSERT_TRUE(newest(*driver));
    EXPECT_TRUE(listened.errors.empty()) << listened.errors.front();
}

// The Driver dialog's Test: the size and codec of the first picture; a cancel ends the wait at
// once, however long the camera takes.
TEST(NetworkProbe, TellsTheSizeAndCodecAndEndsAtACancel)
{
    const auto server = CameraServer::rtsp({"--codec", "h264", "--size", "320x240"});
    NetworkCamera camera;
    camera.url = rtspUrl(server->port());
    std::atomic<bool> cancel{false};
    const auto probed = probeNetworkCamera(camera, 10s, cancel);
    ASSERT_TRUE(probed.ok()) << probed.error();
    EXPECT_EQ(probed->width, 320);
    EXPECT_EQ(probed->height, 240);
    EXPECT_EQ(probed->codec, "H.264");

    const auto silent = CameraServer::python("hostile_server.py", {"--mode", "silent"});
    camera.url = "http://127.0.0.1:" + std::to_string(silent->port()) + "/cam";
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const auto cancelled = probeNetworkCamera(camera, 10s, cancel);
    const auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error(), "The test of the camera was cancelled");
    EXPECT_LT(took, 1s);

    cancel = false;
    const auto timedOut = probeNetworkCamera(camera, 500ms, cancel);
    ASSERT_FALSE(timedOut.ok());
    EXPECT_THAT(timedOut.error(), HasSubstr("no answer from 127.0.0.1:"));
}

TEST(NetworkDriver, PassesRtspMotionJpegOn)
{
    const auto server = CameraServer::rtsp({"--codec", "mjpeg", "--size", "320x240"});
    NetworkCamera camera;
    camera.url = rtspUrl(server->port());
    const auto driver = makeNetworkDriver(camera);
    ASSERT_TRUE(driver->connect().ok());
    const auto frame = newest(*driver);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->jpeg);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->data[0], 0xFF);
    EXPECT_EQ(frame->data[1], 0xD8);
}

// Key frames only while the recording takes no more than one picture per key frame: a camera
// of 10 pictures a second with a key frame each second gives one a second at 1 s, all at 40 ms.
TEST(NetworkDriver, DecodesOnlyKeyFramesAtIntervalsOfTheKeyFrameDistance)
{
    const auto server =
        CameraServer::rtsp({"--codec", "h264", "--fps", "10", "--key-interval", "10"});
    NetworkCamera camera;
    camera.url = rtspUrl(server->port());
    const auto driver = makeNetworkDriver(camera);
    ASSERT_TRUE(driver->connect().ok());
    ASSERT_TRUE(newest(*driver));
    const auto countOver = [&](std::chrono::milliseconds span) {
        const std::uint64_t first = newest(*driver)->sequence;
        waitFor([] { return false; }, span);
        return newest(*driver)->sequence - first;
    };
    // The distance is known after two key frames.
    waitFor([] { return false; }, 2500ms);
    driver->setFrameInterval(1000ms);
    waitFor([] { return false; }, 1200ms);
    const std::uint64_t keysOnly = countOver(3000ms);
    driver->setFrameInterval(40ms);
    // Decoding everything starts again at a key frame.
    waitFor([] { return false; }, 2500ms);
    const std::uint64_t all = countOver(3000ms);
    EXPECT_GE(keysOnly, 2u);
    EXPECT_LE(keysOnly, 4u);
    EXPECT_GE(all, 24u);
}

TEST(NetworkDriver, LostWhenTheStreamIsCutAndBackInTheSameConnection)
{
    const auto server = CameraServer::rtsp({"--codec", "h264"});
    const auto proxy = CameraServer::python(
        "fault_proxy.py", {"--target", "127.0.0.1:" + std::to_string(server->port())});
    NetworkCamera camera;
    camera.name = "Gate";
    camera.url = rtspUrl(proxy->port());
    const auto driver = makeNetworkDriver(camera);
    Listened listened;
    listen(*driver, listened);
    ASSERT_TRUE(driver->connect().ok());
    ASSERT_TRUE(newest(*driver));
    proxy->command("cut");
    ASSERT_TRUE(waitFor([&] { return !listened.errors.empty(); }));
    EXPECT_THAT(listened.errors.front(), HasSubstr("127.0.0.1:" + std::to_string(proxy->port())));
    EXPECT_FALSE(driver->newestFrame().ok());
    ASSERT_TRUE(waitFor([&] { return listened.errors.size() >= 2; }));
    EXPECT_EQ(listened.errors.back(), "");
    EXPECT_TRUE(driver->newestFrame().ok());
    EXPECT_TRUE(driver->connected());
}

// A camera behind a slow link sends its pictures late: slow, not lost.
TEST(NetworkDriver, ASlowCameraIsSlowNotLost)
{
    const auto server = CameraServer::ffmpegMjpeg("320x240", 10);
    const auto proxy = CameraServer::python(
        "fault_proxy.py", {"--target", "127.0.0.1:" + std::to_string(server->port())});
    proxy->command("slow 30000");
    NetworkCamera camera;
    camera.url = "http://127.0.0.1:" + std::to_string(proxy->port()) + "/cam.mjpg";
    const auto driver = makeNetworkDriver(camera);
    Listened listened;
    listen(*driver, listened);
    ASSERT_TRUE(driver->connect().ok());
    ASSERT_TRUE(newest(*driver));
    waitFor([] { return false; }, 3000ms);
    EXPECT_TRUE(listened.errors.empty()) << listened.errors.front();
    EXPECT_TRUE(driver->newestFrame().ok());
}

// A camera that stops answering in the middle of the stream: no call on this thread waits, the
// driver says so after 10 s, and a disconnect while the worker waits in a read returns at once.
TEST(NetworkDriver, AStalledCameraBlocksNoCallAndIsLostAfterTenSeconds)
{
    const auto server = CameraServer::rtsp({"--codec", "h264"});
    const auto proxy = CameraServer::python(
        "fault_proxy.py", {"--target", "127.0.0.1:" + std::to_string(server->port())});
    NetworkCamera camera;
    camera.url = rtspUrl(proxy->port());
    const auto driver = makeNetworkDriver(camera);
    Listened listened;
    listen(*driver, listened);
    LongestCall calls;
    calls.measure([&] { ASSERT_TRUE(driver->connect().ok()); });
    ASSERT_TRUE(newest(*driver));
    proxy->command("stall");
    pollFor(*driver, 2000ms, calls);
    calls.measure([&] { driver->disconnect(); });
    EXPECT_LT(calls.longest(), 100ms);

    calls = LongestCall();
    calls.measure([&] { ASSERT_TRUE(driver->connect().ok()); });
    const auto start = std::chrono::steady_clock::now();
    while (listened.errors.empty() && std::chrono::steady_clock::now() - start < 15s)
        pollFor(*driver, 100ms, calls);
    ASSERT_FALSE(listened.errors.empty());
    EXPECT_EQ(listened.errors.front(),
              "no answer from 127.0.0.1:" + std::to_string(proxy->port()) + " for 10 s");
    calls.measure([&] { driver->disconnect(); });
    EXPECT_LT(calls.longest(), 100ms);
}

TEST(NetworkDriver, TakesThePasswordBesideTheUrlAndShowsItNowhere)
{
    const std::string secret = "s3cr:t@p/w";
    const auto server =
        CameraServer::rtsp({"--codec", "h264", "--user", "ann", "--password", secret});
    testing_support::EventLogCapture log;
    NetworkCamera camera;
    camera.name = "Porch";
    camera.url = rtspUrl(server->port());
    camera.user = "ann";
    camera.password = secret;
    {
        const auto driver = makeNetworkDriver(camera);
        ASSERT_TRUE(driver->connect().ok());
        EXPECT_TRUE(newest(*driver));
    }
    camera.password = "wrong:" + secret;
    const auto driver = makeNetworkDriver(camera);
    Listened listened;
    listen(*driver, listened);
    ASSERT_TRUE(driver->connect().ok());
    ASSERT_TRUE(waitFor([&] { return !listened.errors.empty(); }));
    EXPECT_THAT(listened.errors.front(), HasSubstr("does not take the user name and password"));
    EXPECT_THAT(driver->newestFrame().error(), Not(HasSubstr(secret)));
    EXPECT_THAT(shownUrl(camera), Not(HasSubstr("s3cr")));
    EXPECT_EQ(shownUrl(camera), "rtsp://ann@127.0.0.1:" + std::to_string(server->port()) + "/cam");
    for (const std::string& line : log.lines())
        EXPECT_THAT(line, AllOf(Not(HasSubstr("s3cr")), Not(HasSubstr("s3cr%3At"))));
}

TEST(NetworkDriver, AnRtspPathTheCameraDoesNotHaveIsToldAs404)
{
    const auto server = CameraServer::rtsp({"--codec", "h264"});
    NetworkCamera camera;
    camera.url = "rtsp://127.0.0.1:" + std::to_string(server->port()) + "/nothing";
    const auto driver = makeNetworkDriver(camera);
    Listened listened;
    listen(*driver, listened);
    ASSERT_TRUE(driver->connect().ok());
    ASSERT_TRUE(waitFor([&] { return !listened.errors.empty(); }));
    EXPECT_EQ(listened.errors.front(), "the camera at 127.0.0.1:" + std::to_string(server->port()) +
                                           " has nothing at this address (404)");
}

struct SnapshotCase
{
    const char* path;
    const char* user;
    const char* password;
    const char* error;
};

void PrintTo(const SnapshotCase& c, std::ostream* out)
{
    *out << c.path << " as \"" << c.user << "\"";
}

class NetworkSnapshot : public testing::TestWithParam<SnapshotCase>
{
};

TEST_P(NetworkSnapshot, AnswersAreToldInPlainWords)
{
    const SnapshotCase& c = GetParam();
    const auto server =
        CameraServer::python("snapshot_server.py", {"--user", "ann", "--password", "pw"});
    NetworkCamera camera;
    camera.url = "http://" + std::string(c.user) + (*c.password ? ":" : "") + c.password +
                 "@127.0.0.1:" + std::to_string(server->port()) + c.path;
    camera.snapshot = true;
    const auto driver = makeNetworkDriver(camera);
    Listened listened;
    listen(*driver, listened);
    ASSERT_TRUE(driver->connect().ok());
    if (*c.error == '\0') {
        const auto frame = newest(*driver);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->jpeg);
        EXPECT_EQ(frame->width, 320);
        return;
    }
    ASSERT_TRUE(waitFor([&] { return !listened.errors.empty(); }));
    EXPECT_THAT(listened.errors.front(), HasSubstr(c.error));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NetworkSnapshot,
    testing::Values(SnapshotCase{"/snapshot.jpg", "ann", "pw", ""},
                    SnapshotCase{"/snapshot.jpg", "", "", "asks for a password (401)"},
                    SnapshotCase{"/snapshot.jpg", "ann", "nope",
                                 "does not take the user name and password (401)"},
                    SnapshotCase{"/forbidden", "ann", "pw", "refuses access"},
                    SnapshotCase{"/other.jpg", "ann", "pw", "has nothing at this address (404)"}));

// A camera's certificate is checked against the system's: a self-signed one only when its
// settings accept it, and the log says so. HTTPS snapshots, and RTSP over TLS.
struct TlsCase
{
    const char* server;
    const char* scheme;
    const char* path;
    bool snapshot;
};

void PrintTo(const TlsCase& c, std::ostream* out)
{
    *out << c.scheme;
}

class NetworkTls : public testing::TestWithParam<TlsCase>
{
};

TEST_P(NetworkTls, AcceptsASelfSignedCertificateOnlyWhenTold)
{
    const TlsCase& c = GetParam();
    const auto server = std::string(c.server) == "rtsp"
                            ? CameraServer::rtsp({"--codec", "h264", "--tls"})
                            : CameraServer::python("snapshot_server.py", {"--tls"});
    NetworkCamera camera;
    camera.name = "Shed";
    camera.url = std::string(c.scheme) + "://127.0.0.1:" + std::to_string(server->port()) + c.path;
    camera.snapshot = c.snapshot;
    {
        const auto driver = makeNetworkDriver(camera);
        Listened listened;
        listen(*driver, listened);
        ASSERT_TRUE(driver->connect().ok());
        ASSERT_TRUE(waitFor([&] { return !listened.errors.empty(); }));
        EXPECT_THAT(listened.errors.front(), HasSubstr("cannot be verified"));
    }
    testing_support::EventLogCapture log;
    camera.acceptSelfSigned = true;
    const auto driver = makeNetworkDriver(camera);
    ASSERT_TRUE(driver->connect().ok());
    const auto frame = newest(*driver);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(log.containing("its certificate is not checked").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, NetworkTls,
                         testing::Values(TlsCase{"snapshot", "https", "/snapshot.jpg", true},
                                         TlsCase{"rtsp", "rtsps", "/cam", false}),
                         [](const testing::TestParamInfo<TlsCase>& info) {
                             return std::string(info.param.scheme);
                         });

// One request per interval, never two at once, even when the camera is slower than the interval.
TEST(NetworkDriver, FetchesASnapshotOncePerIntervalNeverTwiceAtOnce)
{
    const auto server = CameraServer::python("snapshot_server.py", {"--delay", "0.3"});
    NetworkCamera camera;
    camera.url = "http://127.0.0.1:" + std::to_string(server->port()) + "/snapshot.jpg";
    camera.snapshot = true;
    const auto driver = makeNetworkDriver(camera);
    driver->setFrameInterval(100ms);
    ASSERT_TRUE(driver->connect().ok());
    ASSERT_TRUE(newest(*driver));
    waitFor([] { return false; }, 2000ms);
    driver->disconnect();
    const std::string stats = CameraServer::httpGet(server->port(), "/stats");
    int requests = 0;
    int concurrent = 0;
    ASSERT_EQ(std::sscanf(stats.c_str(), "requests %d concurrent %d", &requests, &concurrent), 2)
        << stats;
    EXPECT_EQ(concurrent, 1);
    // 2 s of answers that take 0.3 s each, asked every 0.1 s: one after the other.
    EXPECT_GE(requests, 5);
    EXPECT_LE(requests, 9);
}

} // namespace
} // namespace avicap
