// SPDX-License-Identifier: GPL-2.0-or-later
// A capture window's hold on its driver: letting go only of what it connected, and the stored
// settings taken up one by one, each one refused told in the user's words.

#include "platform/avicap/window/DriverConnection.h"

#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/settings/DriverSettingsStore.h"
#include "support/avicap/base/Succeeded.h"
#include "support/avicap/drivers/FakeFrameDriver.h"
#include "support/vcl/ScopedPlaces.h"

#include <gmock/gmock.h>

namespace avicap {
namespace {

using testing::ElementsAre;
using testing_support::succeeded;

class DriverConnectionTest : public testing::Test
{
protected:
    DriverConnectionTest()
    {
        std::array<std::shared_ptr<CaptureDriver>, MaxDrivers> drivers{};
        drivers[0] = camera;
        DriverList::instance().installForTest(drivers);
    }
    ~DriverConnectionTest() override
    {
        connection.release();
        DriverList::instance().restoreSystemDrivers();
    }

    void connect() { ASSERT_TRUE(succeeded(connection.connect(0, heldNowhere))); }

    void store(const DriverSettings& settings)
    {
        ASSERT_TRUE(succeeded(DriverSettingsStore::save(camera->describe(), settings)));
    }

    static bool heldNowhere(const std::shared_ptr<CaptureDriver>&) { return false; }

    testing_support::ScopedPlaces places;
    std::shared_ptr<FakeFrameDriver> camera = std::make_shared<FakeFrameDriver>();
    DriverConnection connection;
};

TEST_F(DriverConnectionTest, ADriverFoundConnectedIsLeftConnectedWhenLetGo)
{
    ASSERT_TRUE(succeeded(camera->connect()));
    connect();
    EXPECT_EQ(connection.driver(), camera);
    EXPECT_EQ(camera->connects, 1); // not connected a second time
    connection.release();
    EXPECT_EQ(connection.driver(), nullptr);
    EXPECT_EQ(connection.index(), -1);
    EXPECT_TRUE(camera->connected());
    EXPECT_EQ(camera->disconnects, 0);

    // One connected here is disconnected.
    camera->disconnect();
    connect();
    connection.release();
    EXPECT_FALSE(camera->connected());
    EXPECT_EQ(camera->disconnects, 2);
}

// Setting a camera's format restarts its stream: the format it already has is left alone.
TEST_F(DriverConnectionTest, AStoredFormatInUseIsNotSetAgain)
{
    DriverSettings stored;
    stored.format = camera->current;
    store(stored);
    connect();
    EXPECT_THAT(connection.applyStoredSettings(), testing::IsEmpty());
    EXPECT_EQ(camera->formatsSet, 0);

    stored.format = VideoFormat{FakeFrameDriver::Yuyv, 640, 480, "", {}};
    store(stored);
    EXPECT_THAT(connection.applyStoredSettings(), testing::IsEmpty());
    EXPECT_EQ(camera->formatsSet, 1);
    EXPECT_EQ(camera->current, *stored.format);
}

TEST_F(DriverConnectionTest, EachStoredSettingRefusedIsToldAndTheOthersAreStillTaken)
{
    DriverSettings stored;
    stored.input = 7;
    stored.format = VideoFormat{FakeFrameDriver::Yuyv, 720, 576, "", {}};
    stored.controls = {{FakeFrameDriver::BrightnessId, 999},
                       {FakeFrameDriver::MirrorId, 1},
                       {FakeFrameDriver::PowerLineId, 2}};
    store(stored);
    connect();
    const std::string refused = "A stored setting of \"Fake Camera\" was not taken: ";
    EXPECT_THAT(connection.applyStoredSettings(),
                ElementsAre(refused + "no such input",
                            refused + "Fake Camera does not offer 720x576 YUYV",
                            refused + "value out of range"));
    EXPECT_EQ(camera->controlsSet[FakeFrameDriver::MirrorId], 1);
    EXPECT_EQ(camera->controlsSet[FakeFrameDriver::PowerLineId], 2);
    EXPECT_EQ(camera->formatsSet, 0);
    EXPECT_EQ(connection.settings().controls, stored.controls); // kept for the next save
}

} // namespace
} // namespace avicap
