// SPDX-License-Identifier: GPL-2.0-or-later
// Cameras that misbehave, on the loopback: each is told as a clear error, none crashes, hangs or
// costs more than 64 MiB above a camera's normal memory.
#include "platform/avicap/drivers/network/NetworkCamera.h"
#include "support/avicap/drivers/network/CameraServer.h"

#include <QCoreApplication>
#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <string>

namespace avicap {
namespace {

using testing_support::CameraServer;
using namespace std::chrono_literals;
using testing::HasSubstr;

// The most memory the process held since the last reset, in KiB.
long peakKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct HostileCase
{
    const char* mode;
    const char* scheme;
    bool snapshot;
    const char* error; // "PORT" stands for the server's host and port; '|' parts alternatives
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.mode << " over " << c.scheme;
}

class NetworkHostile : public testing::TestWithParam<HostileCase>
{
};

TEST_P(NetworkHostile, IsToldAsAClearError)
{
    const HostileCase& c = GetParam();
    const auto server = CameraServer::python("hostile_server.py", {"--mode", c.mode});
    const std::string where = "127.0.0.1:" + std::to_string(server->port());
    NetworkCamera camera;
    camera.url = std::string(c.scheme) + "://" + where + "/cam";
    camera.snapshot = c.snapshot;
    const auto driver = makeNetworkDriver(camera);
    std::vector<std::string> errors;
    driver->setErrorListener([&](const std::string& e) { errors.push_back(e); });
    resetPeak();
    const long before = peakKib();
    ASSERT_TRUE(driver->connect().ok());
    // The silent cases take their 10 s; a loaded machine may take longer to say so.
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (errors.empty() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    driver->disconnect();
    ASSERT_FALSE(errors.empty()) << c.mode;
    // Alternatives apart by '|': random bytes may or may not look like an answer.
    std::vector<testing::Matcher<const std::string&>> expected;
    std::string alternatives = c.error;
    for (std::size_t at; (at = alternatives.find("PORT")) != std::string::npos;)
        alternatives.replace(at, 4, where);
    for (std::size_t from = 0, bar;; from = bar + 1) {
        bar = alternatives.find('|', from);
        expected.push_back(HasSubstr(alternatives.substr(from, bar - from)));
        if (bar == std::string::npos)
            break;
    }
    EXPECT_THAT(errors.front(), testing::AnyOfArray(expected));
    EXPECT_FALSE(driver->newestFrame().ok());
    EXPECT_LT(peakKib() - before, 64 * 1024) << "KiB above the start";
}

INSTANTIATE_TEST_SUITE_P(
    Servers, NetworkHostile,
    testing::Values(
        HostileCase{"silent", "http", false, "no answer from PORT for 10 s"},
        HostileCase{"silent", "rtsp", false, "no answer from PORT for 10 s"},
        HostileCase{"garbage", "http", false, "the camera at PORT sent"},
        HostileCase{"truncated", "http", false, "sent a JPEG picture cut short"},
        HostileCase{"huge", "http", false, "sent more than 17 MiB without a whole picture"},
        HostileCase{"endless-header", "http", false, "no answer from PORT for 10 s"},
        HostileCase{"wrong-type", "http", false, "answered with text/html, not a video stream"},
        HostileCase{"wrong-type", "http", true, "answered with text/html, not a JPEG picture"},
        HostileCase{"zero-fps", "http", false, "no answer from PORT for 10 s"},
        HostileCase{"tiny", "http", false, "pictures of 1x1, too small to record"},
        HostileCase{"tiny-snapshot", "http", true, "pictures of 1x1, too small to record"},
        HostileCase{
            "rtsp-garbage", "rtsp", false,
            "no answer from PORT for 10 s|the camera at PORT sent data that is no video stream"}),
    [](const testing::TestParamInfo<HostileCase>& info) {
        std::string name = std::string(info.param.mode) + "_" + info.param.scheme +
                           (info.param.snapshot ? "_snapshot" : "");
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

TEST(NetworkHostile, ARefusedConnectionIsToldWithItsAddress)
{
    const int port = CameraServer::freePort();
    NetworkCamera camera;
    camera.url = "rtsp://127.0.0.1:" + std::to_string(port) + "/cam";
    const auto driver = makeNetworkDriver(camera);
    std::vector<std::string> errors;
    driver->setErrorListener([&](const std::string& e) { errors.push_back(e); });
    ASSERT_TRUE(driver->connect().ok());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (errors.empty() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "127.0.0.1:" + std::to_string(port) +
                                  " refuses the connection (is the camera on, is this its port?)");
}

TEST(NetworkHostile, AUrlOfAnotherKindIsRefusedAtConnect)
{
    NetworkCamera camera;
    camera.url = "ftp://ann:secret@192.0.2.10/cam";
    const auto driver = makeNetworkDriver(camera);
    const Result connected = driver->connect();
    ASSERT_FALSE(connected.ok());
    EXPECT_THAT(connected.error(), HasSubstr("rtsp://, rtsps://, http:// or https://"));
    EXPECT_THAT(connected.error(), testing::Not(HasSubstr("secret")));
}

} // namespace
} // namespace avicap
