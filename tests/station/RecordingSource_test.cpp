// SPDX-License-Identifier: GPL-2.0-or-later
// Which camera records is said at every Start: the driver's number and name, the size, the format
// and the compression; and the test pattern recording because no camera was found is a warning,
// once per Start.
#include "support/station/StationTest.h"

#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "support/avicap/drivers/FakeFrameDriver.h"
#include "support/vcl/EventLogCapture.h"

#include <gmock/gmock.h>

#include <chrono>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing_support::EventLogCapture;
using testing_support::StationTest;

namespace {

const char* const NoCamera = "lapsecam.camera: No camera was found: the test pattern is recording";

class RecordingSourceTest : public StationTest
{
protected:
    // A camera at 0 and the test pattern at 1, as on a machine with one camera.
    void installCameraAndTestPattern()
    {
        std::array<std::shared_ptr<avicap::CaptureDriver>, avicap::MaxDrivers> drivers{};
        auto camera = std::make_shared<avicap::FakeFrameDriver>("USB Camera", "uvcvideo 6.1.0");
        camera->current = camera->offered[7]; // 640x480 YUYV
        drivers[0] = camera;
        drivers[1] = std::make_shared<avicap::TestPatternDriver>();
        avicap::DriverList::instance().installForTest(drivers);
    }

    EventLogCapture log;
};

TEST_F(RecordingSourceTest, TheTestPatternAloneIsNamedAndWarnedOfOncePerStart)
{
    installTestPattern();
    TMainForm& f = createForm("2024-03-05 07:59:00");
    const std::string file = video() + "20240305_07.AVI";
    click(f.BtStart);
    advance(10s);
    EXPECT_THAT(log.containing("lapsecam.camera: Recording " + file + " from capture driver 0"),
                ElementsAre("lapsecam.camera: Recording " + file +
                            " from capture driver 0 \"Test Pattern\" (1.0): 320x240 BGR3 (BGR "
                            "24-bit), Motion JPEG quality 85"));
    EXPECT_THAT(log.containing(NoCamera), ElementsAre(std::string(NoCamera) + " into " + file +
                                                      " (a camera this user may not open, such as "
                                                      "one outside the video group, is not "
                                                      "listed)"));

    // The roll-over's Start records into the next hour's file: said again, once.
    advance(2min);
    const std::string next = video() + "20240305_08.AVI";
    EXPECT_THAT(log.containing("Recording " + next + " from capture driver 0 \"Test Pattern\""),
                SizeIs(1));
    EXPECT_THAT(log.containing(NoCamera), SizeIs(2));

    click(f.BtStop);
    click(f.BtStart);
    EXPECT_THAT(log.containing(NoCamera), SizeIs(3));
}

TEST_F(RecordingSourceTest, ACameraIsNamedWithItsFormatAndNothingIsWarnedOf)
{
    installCameraAndTestPattern();
    TMainForm& f = createForm("2024-03-05 07:45:10");
    click(f.BtStart);
    advance(2s);
    EXPECT_THAT(log.containing("from capture driver"),
                ElementsAre("lapsecam.camera: Recording " + video() +
                            "20240305_07.AVI from capture driver 0 \"USB Camera\" (uvcvideo "
                            "6.1.0): 640x480 YUYV (YUYV 4:2:2), Motion JPEG quality 85"));
    EXPECT_THAT(log.containing("No camera"), IsEmpty());
}

TEST_F(RecordingSourceTest, TheTestPatternChosenBesideACameraIsNoWarning)
{
    installCameraAndTestPattern();
    DefaultDevice = 1;
    CommandLineDevice = 1;
    TMainForm& f = createForm("2024-03-05 07:45:10");
    CommandLineDevice.reset();
    click(f.BtStart);
    advance(2s);
    EXPECT_THAT(log.containing("from capture driver 1 \"Test Pattern\""), SizeIs(1));
    EXPECT_THAT(log.containing("No camera"), IsEmpty());
}

} // namespace
