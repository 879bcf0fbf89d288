// SPDX-License-Identifier: GPL-2.0-or-later
// One key for one camera: a device node by its device number however it is reached, a camera on
// the network by its URL without user and password, in one spelling.
#include "platform/avicap/drivers/CameraKey.h"

#include "platform/avicap/drivers/network/NetworkCamera.h"

#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <unistd.h>

namespace avicap {
namespace {

TEST(CameraKey, ADeviceNodeIsKeyedByItsDeviceNumberHoweverItIsReached)
{
    testing_support::TempFolder root;
    // /dev/null stands in for a video node: a character device of its own number.
    EXPECT_EQ(cameraKeyForDevice("/dev/null"), "v4l2:1:3");
    ASSERT_EQ(::symlink("/dev/null", (root / "by-id-camera").c_str()), 0);
    EXPECT_EQ(cameraKeyForDevice(root / "by-id-camera"), cameraKeyForDevice("/dev/null"));
    EXPECT_NE(cameraKeyForDevice("/dev/zero"), cameraKeyForDevice("/dev/null"));
    // Unplugged: the path is all there is.
    EXPECT_EQ(cameraKeyForDevice("/dev/video7-gone"), "v4l2:/dev/video7-gone");
    root.write("file", "");
    EXPECT_EQ(cameraKeyForDevice(root / "file"), "v4l2:" + root / "file");
}

struct UrlCase
{
    const char* url;
    const char* key;
};

void PrintTo(const UrlCase& c, std::ostream* os)
{
    *os << c.url;
}

class CameraKeyUrl : public testing::TestWithParam<UrlCase>
{
};

TEST_P(CameraKeyUrl, IsTheUrlWithoutItsSecretsInOneSpelling)
{
    EXPECT_EQ(cameraKeyForUrl(GetParam().url), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraKeyUrl,
    testing::Values(
        UrlCase{"rtsp://192.168.1.20/stream1", "url:rtsp://192.168.1.20/stream1"},
        UrlCase{"rtsp://admin:secret@192.168.1.20/stream1", "url:rtsp://192.168.1.20/stream1"},
        UrlCase{"RTSP://Cam.Local:554/stream1", "url:rtsp://cam.local/stream1"},
        UrlCase{"rtsp://cam.local:8554/stream1", "url:rtsp://cam.local:8554/stream1"},
        UrlCase{"http://user@cam.local:80/mjpeg?fps=2", "url:http://cam.local/mjpeg?fps=2"},
        UrlCase{"https://cam.local:443/snap.jpg", "url:https://cam.local/snap.jpg"},
        UrlCase{"not a url at all", "url:not a url at all"}));

// A network driver's camera, however its credentials are given, is one camera.
TEST(CameraKey, ANetworkDriverIsKeyedByItsUrl)
{
    NetworkCamera camera;
    camera.url = "rtsp://admin:old@Cam.Local/stream1";
    camera.password = "new";
    EXPECT_EQ(makeNetworkDriver(camera)->cameraKey(), "url:rtsp://cam.local/stream1");
    camera.url = "rtsp://cam.local:554/stream1";
    EXPECT_EQ(makeNetworkDriver(camera)->cameraKey(), "url:rtsp://cam.local/stream1");
}

} // namespace
} // namespace avicap
