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

#include <sys/wait.h>
#include <unistd.h>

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

// Two programs (two profiles) that name one camera: the second is refused with who holds it, and
// connects once the first has let go. The test pattern, behind no key, is everybody's.
TEST_F(DriverConnectionTest, ACameraRecordedByAnotherProgramIsRefusedWithItsHolder)
{
    camera->key = "v4l2:81:0";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const CameraClaim claim(camera->key);
        const char byte = claim.holds() ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        char done = 0;
        (void)!::read(release[0], &done, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, '1');

    const Result refused = connection.connect(0, heldNowhere);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Cannot connect \"Fake Camera\": the camera is being recorded by "
                               "lapsecam, process " +
                                   std::to_string(other) +
                                   ". Stop that program or choose another camera");
    EXPECT_EQ(camera->connects, 0); // the device was not touched
    EXPECT_EQ(connection.driver(), nullptr);

    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(other, &status, 0);
    for (const int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    connect();
    // Held now by this program: another connection on the same camera is refused, until
    // released.
    auto twin = std::make_shared<FakeFrameDriver>("Same Camera");
    twin->key = camera->key;
    std::array<std::shared_ptr<CaptureDriver>, MaxDrivers> drivers{};
    drivers[0] = camera;
    drivers[1] = twin;
    DriverList::instance().installForTest(drivers);
    DriverConnection second;
    const Result sameProcess = second.connect(1, heldNowhere);
    EXPECT_FALSE(sameProcess.ok());
    EXPECT_THAT(sameProcess.error(), testing::HasSubstr("is being recorded by lapsecam, process " +
                                                        std::to_string(::getpid())));
    connection.release();
    EXPECT_TRUE(succeeded(second.connect(1, heldNowhere)));
    second.release();
}

TEST_F(DriverConnectionTest, DriversBehindNoKeyAreNotClaimed)
{
    auto twin = std::make_shared<FakeFrameDriver>("Pattern Too");
    std::array<std::shared_ptr<CaptureDriver>, MaxDrivers> drivers{};
    drivers[0] = camera;
    drivers[1] = twin;
    DriverList::instance().installForTest(drivers);
    connect();
    DriverConnection second;
    EXPECT_TRUE(succeeded(second.connect(1, heldNowhere)));
    second.release();
}

} // namespace
} // namespace avicap
