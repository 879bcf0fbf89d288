// SPDX-License-Identifier: GPL-2.0-or-later
// The driver --device and --device-url-file choose, --list-devices, and passwords kept out of
// the process list and of every listing.

#include "station/DeviceChoice.h"

#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/settings/NetworkCameraStore.h"
#include "support/avicap/base/Succeeded.h"
#include "support/avicap/drivers/FakeFrameDriver.h"
#include "support/vcl/EventLogCapture.h"
#include "support/vcl/ScopedPlaces.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <cstring>

namespace {

using testing::HasSubstr;
using testing::Not;
using testing_support::succeeded;

class DeviceChoiceTest : public testing::Test
{
protected:
    DeviceChoiceTest()
    {
        avicap::DriverList::instance().installSourcesForTest(
            {[](const auto&) {
                 return std::vector<std::shared_ptr<avicap::CaptureDriver>>{
                     std::make_shared<avicap::FakeFrameDriver>("HD Webcam C270", "uvcvideo 6.1.0")};
             },
             [](const avicap::NetworkCamera& camera) {
                 return std::make_shared<avicap::FakeFrameDriver>(camera.name, "network");
             }});
        avicap::NetworkCamera yard;
        yard.name = "Yard";
        yard.url = "rtsp://192.168.1.20/stream2";
        yard.user = "admin";
        yard.password = "hunter2";
        EXPECT_TRUE(succeeded(avicap::NetworkCameraStore::save({yard})));
    }
    ~DeviceChoiceTest() override { avicap::DriverList::instance().restoreSystemDrivers(); }

    static std::optional<std::int32_t> chosen(const CommandLine& line)
    {
        const auto device = ResolveCommandLineDevice(line);
        EXPECT_TRUE(device.ok()) << device.error();
        return device.ok() ? *device : std::nullopt;
    }

    testing_support::ScopedPlaces places;
};

TEST_F(DeviceChoiceTest, ANameIsLookedUpAmongLocalAndNetworkDrivers)
{
    CommandLine line;
    EXPECT_EQ(chosen(line), std::nullopt);
    line.device = 7;
    EXPECT_EQ(chosen(line), 7);
    line.device.reset();
    line.deviceName = "Yard";
    EXPECT_EQ(chosen(line), 1);
    line.deviceName = "HD Webcam C270";
    EXPECT_EQ(chosen(line), 0);
    line.deviceName = "Test Pattern";
    EXPECT_EQ(chosen(line), 2);
}

TEST_F(DeviceChoiceTest, AnUnknownNameIsAnErrorThatNamesTheDrivers)
{
    CommandLine line;
    line.deviceName = "Garage";
    const auto device = ResolveCommandLineDevice(line);
    ASSERT_FALSE(device.ok());
    EXPECT_THAT(device.error(), HasSubstr("no capture driver is named \"Garage\""));
    EXPECT_THAT(device.error(), HasSubstr("\"Yard\""));
}

TEST_F(DeviceChoiceTest, AUrlIsACameraForThisRunOnlyListedWithoutItsPassword)
{
    testing_support::EventLogCapture log;
    CommandLine line;
    line.deviceUrl = "http://viewer:s3cr%40t@10.0.0.7:8080/video.mjpg";
    EXPECT_EQ(chosen(line), 1);
    const std::string listing = DeviceListing();
    EXPECT_EQ(listing, "0\tHD Webcam C270\tuvcvideo 6.1.0\n"
                       "1\thttp://viewer@10.0.0.7:8080/video.mjpg\thttp://viewer@10.0.0.7:8080/"
                       "video.mjpg\n"
                       "2\tYard\trtsp://admin@192.168.1.20/stream2\n"
                       "3\tTest Pattern\t1.0\n");
    for (const std::string& text : {listing, places.root().read("config/lapsecam/user.reg")})
        EXPECT_THAT(text, Not(HasSubstr("s3cr"))) << text;
    for (const std::string& text : log.lines())
        EXPECT_THAT(text, Not(HasSubstr("s3cr"))) << text;
    EXPECT_EQ(avicap::NetworkCameraStore::load().size(), 1u); // not stored

    line.deviceUrl = "ftp://cam/x";
    const auto refused = ResolveCommandLineDevice(line);
    ASSERT_FALSE(refused.ok());
    EXPECT_THAT(refused.error(), HasSubstr("rtsp://"));
}

TEST_F(DeviceChoiceTest, AUrlFileGivesItsFirstLineAndWarnsWhenOthersMayReadIt)
{
    const std::string file =
        places.root().write("yard.url", "\n  rtsp://admin:hunter2@192.168.1.20/stream2  \n# x\n");
    ::chmod(file.c_str(), 0600);
    {
        testing_support::EventLogCapture log;
        const auto url = ReadDeviceUrlFile(file);
        ASSERT_TRUE(url.ok()) << url.error();
        EXPECT_EQ(*url, "rtsp://admin:hunter2@192.168.1.20/stream2");
        EXPECT_TRUE(log.containing("other users").empty());
    }
    ::chmod(file.c_str(), 0644);
    {
        testing_support::EventLogCapture log;
        EXPECT_TRUE(ReadDeviceUrlFile(file).ok());
        EXPECT_EQ(log.containing("can be read by other users").size(), 1u);
    }
    CommandLine line;
    line.deviceUrlFile = file;
    EXPECT_EQ(chosen(line), 1); // the stored Yard, its URL given with credentials: a run camera
    EXPECT_THAT(DeviceListing(), Not(HasSubstr("hunter2")));

    const auto missing = ReadDeviceUrlFile(places.root() / "none.url");
    ASSERT_FALSE(missing.ok());
    EXPECT_THAT(missing.error(), HasSubstr("none.url"));
    const auto empty = ReadDeviceUrlFile(places.root().write("empty.url", " \n\n"));
    ASSERT_FALSE(empty.ok());
    EXPECT_THAT(empty.error(), HasSubstr("holds no URL"));
}

TEST(HidePasswordsInArguments, OverwritesEveryUrlsPasswordAndNothingElse)
{
    struct Case
    {
        const char* given;
        const char* left;
    };
    for (const Case& c :
         {Case{"rtsp://admin:hunter2@cam/live", "rtsp://admin:*******@cam/live"},
          Case{"--device=http://u:p@ss@cam:80/x", "--device=http://u:****@cam:80/x"},
          Case{"rtsp://admin@cam/live", "rtsp://admin@cam/live"},
          Case{"rtsp://cam/live?user=a@b", "rtsp://cam/live?user=a@b"}, Case{"Yard", "Yard"},
          Case{"--start", "--start"}}) {
        std::string program = "lapsecam";
        std::string argument = c.given;
        char* argv[] = {program.data(), argument.data(), nullptr};
        HidePasswordsInArguments(2, argv);
        EXPECT_STREQ(argv[1], c.left) << c.given;
        EXPECT_STREQ(argv[0], "lapsecam");
    }
}

} // namespace
