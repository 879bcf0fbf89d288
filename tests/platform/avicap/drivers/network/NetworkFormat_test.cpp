// SPDX-License-Identifier: GPL-2.0-or-later
// A network camera's format dialog and the format stored from it: before the camera has said its
// own size, the stored one is the size a recording opens at, taken without a complaint; the
// dialog offers the stream's size and codec.
#include "platform/avicap/drivers/network/NetworkCamera.h"
#include "platform/avicap/settings/DriverSettingsStore.h"
#include "support/avicap/base/Succeeded.h"
#include "support/avicap/drivers/network/CameraServer.h"
#include "support/avicap/window/CaptureServiceFixture.h"
#include "support/vcl/EventLogCapture.h"

#include <gmock/gmock.h>

namespace avicap {
namespace {

using testing::IsEmpty;
using testing_support::CameraServer;
using testing_support::succeeded;

class NetworkFormatTest : public CaptureServiceFixture
{
protected:
    NetworkFormatTest()
    {
        camera.name = "Gate";
        // Nobody listens there: the camera never says its size during the test.
        camera.url = "rtsp://127.0.0.1:" + std::to_string(CameraServer::freePort()) + "/cam";
        driver = makeNetworkDriver(camera);
        install({{0, driver}});
        createWindow();
    }
    ~NetworkFormatTest() override { send(msg::DriverDisconnect); }

    NetworkCamera camera;
    std::shared_ptr<CaptureDriver> driver;
};

TEST_F(NetworkFormatTest, OffersTheFormatDialog)
{
    ASSERT_NE(connect(0), 0) << lastError();
    EXPECT_TRUE(driver->capabilities().hasFormatDialog);
}

TEST_F(NetworkFormatTest, AStoredFormatIsTheRecordingsSizeUntilTheFirstPicture)
{
    DriverSettings stored;
    stored.format = VideoFormat{0x47504A4D /* MJPG */, 640, 360, {}, {}};
    ASSERT_TRUE(succeeded(DriverSettingsStore::save(driver->describe(), stored)));
    testing_support::EventLogCapture log;
    ASSERT_NE(connect(0), 0) << lastError();
    EXPECT_THAT(log.containing("was not taken"), IsEmpty());
    EXPECT_THAT(lastError(), IsEmpty());
    EXPECT_EQ(status().uiImageWidth, 640u);
    EXPECT_EQ(status().uiImageHeight, 360u);
    EXPECT_EQ(driver->formats().size(), 1u);
}

} // namespace
} // namespace avicap
