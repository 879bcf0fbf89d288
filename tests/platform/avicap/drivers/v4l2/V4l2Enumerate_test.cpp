// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/v4l2/V4l2Enumerate.h"

#include "platform/avicap/drivers/v4l2/V4l2Driver.h"
#include "support/avicap/base/Succeeded.h"
#include "support/avicap/drivers/v4l2/FakeV4l2Device.h"
#include "support/vcl/SimulatedClock.h"

#include <gmock/gmock.h>

#include <QTemporaryDir>

#include <fstream>

using testing::ElementsAre;
using testing_support::FakeV4l2Device;
using testing_support::succeeded;

namespace {

// Checks how capture nodes are found: a list of paths goes with a factory of fake devices to
// enumerateV4l2Drivers(), which returns shared drivers for the nodes that qualify. One test probes
// a single node for its name, and another fills a temporary folder to see which file names count
// as nodes. The last test feeds an earlier result into a second scan and compares pointers, since
// a driver in use must survive a rescan. The helper joins name and version, so one matcher checks
// both together with the order.
std::vector<std::string> names(const std::vector<std::shared_ptr<avicap::CaptureDriver>>& drivers)
{
    std::vector<std::string> result;
    for (const auto& driver : drivers)
        result.push_back(driver->describe().name + " | " + driver->describe().version);
    return result;
}

TEST(V4l2EnumerateTest, ListsCaptureNodesInNumberOrderAndSkipsTheOthers)
{
    auto front = FakeV4l2Device::yuyvCamera("USB Camera: Front");
    auto back = FakeV4l2Device::mjpegCamera("HD Webcam C270");
    back->version = KERNEL_VERSION(5, 15, 131);
    auto legacy = FakeV4l2Device::yuyvCamera("Old Capture Card");
    legacy->driver = "bttv";
    // A device that does not report its node capabilities separately must still be listed.
    legacy->reportsDeviceCaps = false;
    auto output = FakeV4l2Device::yuyvCamera("Loopback Output");
    // Streaming without the video capture capability is not enough to be listed.
    output->deviceCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    auto readOnly = FakeV4l2Device::yuyvCamera("Read Only Grabber");
    // Capture without streaming is not enough either: this node offers read() alone.
    readOnly->deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE;
    const auto factory = FakeV4l2Device::factory({
        {"/dev/video0", front},
        {"/dev/video1", FakeV4l2Device::metadataNode("USB Camera: Front")},
        {"/dev/video2", output},
        {"/dev/video3", readOnly},
        {"/dev/video10", legacy},
        {"/dev/video4", back},
        {"/dev/video5", FakeV4l2Device::metadataNode("HD Webcam C270")},
    });
    // Given out of order, as a folder may list them; video7 cannot be opened.
    const auto drivers = avicap::enumerateV4l2Drivers(
        factory, {"/dev/video10", "/dev/video5", "/dev/video4", "/dev/video7", "/dev/video3",
                  "/dev/video2", "/dev/video1", "/dev/video0"});

    // As text, video10 sorts before video4, so the card at video10 coming last proves the order
    // goes by number.
    EXPECT_THAT(names(drivers),
                ElementsAre("USB Camera: Front | uvcvideo 6.1.0",
                            "HD Webcam C270 | uvcvideo 5.15.131", "Old Capture Card | bttv 6.1.0"));
    // Probing leaves nothing open.
    for (const auto& device : {front, back, legacy, output, readOnly})
        EXPECT_EQ(device->openDescriptors(), 0);
}

TEST(V4l2EnumerateTest, FullCardNameIsKeptWithoutItsPadding)
{
    // The card field holds 32 bytes with no terminating NUL when it is full.
    auto camera = FakeV4l2Device::yuyvCamera(std::string(32, 'C'));
    const auto description =
        avicap::probeV4l2Node(FakeV4l2Device::factory({{"/dev/video0", camera}}), "/dev/video0");
    ASSERT_TRUE(description.has_value());
    EXPECT_EQ(description->name, std::string(32, 'C'));
}

TEST(V4l2EnumerateTest, NodePathsOfAFolderAreVideoNodesInNumberOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    // These are plain files of one byte, so a path is judged by its name alone: "video" followed
    // by digits to the end. A letter in place of the number or after it rules a name out.
    for (const char* name : {"video10", "video2", "vbi0", "video0", "videoX", "video1a", "media0"})
        std::ofstream(folder + "/" + name).put('x');
    EXPECT_THAT(avicap::v4l2NodePaths(folder),
                ElementsAre(folder + "/video0", folder + "/video2", folder + "/video10"));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(avicap::v4l2NodePaths(folder + "/missing").empty());
}

TEST(V4l2EnumerateTest, RescanKeepsDriversOfNodesStillThereAndConnectedOnesThatAreAway)
{
    // Declared first, so it is destroyed last and outlives the drivers made below.
    testing_support::SimulatedClock clock("2024-03-05 07:45:10");
    auto first = FakeV4l2Device::yuyvCamera("First");
    auto second = FakeV4l2Device::mjpegCamera("Second");
    auto third = FakeV4l2Device::yuyvCamera("Third");
    const auto factory = FakeV4l2Device::factory(
        {{"/dev/video0", first}, {"/dev/video2", second}, {"/dev/video4", third}});
    const std::vector<std::string> paths{"/dev/video0", "/dev/video2", "/dev/video4"};
    const auto before = avicap::enumerateV4l2Drivers(factory, paths);
    ASSERT_EQ(before.size(), 3u);
    // Only the second driver is connected; that is what lets it stay in the list once its device
    // is gone.
    ASSERT_TRUE(succeeded(before[1]->connect()));

    second->unplug(); // connected: its driver is waiting for it
    third->card = "Another camera at the node";
    // The earlier list is passed in to be reused. The first node is unchanged and keeps its driver
    // object, while the third now describes another camera and must get a new one.
    const auto after = avicap::enumerateV4l2Drivers(factory, paths, before);

    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_NE(after[2], before[2]);
    EXPECT_EQ(after[2]->describe().name, "Another camera at the node");
    // Ends the wait for the absent device before the drivers and the clock go out of scope.
    before[1]->disconnect();
}

} // namespace
