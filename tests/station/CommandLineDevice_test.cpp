// SPDX-License-Identifier: GPL-2.0-or-later
// --device: the driver named on the command line is opened in place of CAPTURE.INI's.
#include "support/station/StationTest.h"

#include "support/vcl/EventLogCapture.h"

#include <gmock/gmock.h>

#include <chrono>

using namespace std::chrono_literals;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing_support::EventLogCapture;
using testing_support::StationTest;

namespace {

// Checks that a number in the global CommandLineDevice decides which capture driver the window
// opens. The global, any CAPTURE.INI and the scripted drivers are set before createForm, because
// the form reads its settings and connects its driver while it is created. The tests then look at
// the caption, the error boxes and the log. The global outlives a test, so the fixture's
// destructor empties it for the next one.
class CommandLineDeviceTest : public StationTest
{
protected:
    ~CommandLineDeviceTest() override { CommandLineDevice.reset(); }
};

TEST_F(CommandLineDeviceTest, WinsOverCaptureIni)
{
    // The file names driver 0 and the command line driver 1, so the caption tells which of them
    // was used.
    places.root().write("windows/CAPTURE.INI", "[Settings]\nDefaultDeviceNumber=0\n");
    installDrivers({{0, "Scripted Zero"}, {1, "Scripted One"}});
    CommandLineDevice = 1;
    TMainForm& f = createForm();
    EXPECT_EQ(DefaultDevice, 1);
    EXPECT_EQ(f.Caption(), "Scripted One");
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

TEST_F(CommandLineDeviceTest, AnUnreadableCaptureIniIsNotReadAtAll)
{
    // Reading abc would raise an error box, so the empty list of boxes below shows that the file
    // was passed over.
    places.root().write("windows/CAPTURE.INI", "[Settings]\nDefaultDeviceNumber=abc\n");
    installDrivers({{0, "Scripted Zero"}, {1, "Scripted One"}});
    CommandLineDevice = 0;
    TMainForm& f = createForm();
    EXPECT_EQ(f.Caption(), "Scripted Zero");
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_TRUE(f.VideoCap1->DriverOpen());
}

// Driver 0 is installed, yet a missing driver 3 does not fall back to it.
TEST_F(CommandLineDeviceTest, ANumberWithNoDriverFailsAsCaptureIniWould)
{
    installDrivers({{0, "Scripted Zero"}});
    CommandLineDevice = 3;
    TMainForm& f = createForm();
    EXPECT_THAT(errorBoxes(),
                ::testing::Contains(::testing::HasSubstr("Can not connect capture driver")));
    EXPECT_FALSE(f.VideoCap1->DriverOpen());
}

// The user who typed the number is told so, not sent to a file that was never read.
TEST_F(CommandLineDeviceTest, ANumberWithNoDriverIsNamedAsTheCommandLinesInTheLogAndTheBanner)
{
    places.root().write("windows/CAPTURE.INI", "[Settings]\nDefaultDeviceNumber=0\n");
    installDrivers({{0, "Scripted Zero"}});
    CommandLineDevice = 3;
    // Has to exist before createForm, since the missing driver is logged during creation.
    EventLogCapture log;
    TMainForm& f = createForm();
    EXPECT_THAT(log.containing("No capture driver 3 is installed (--device on the command line)"),
                SizeIs(1));
    click(f.BtStart);
    advance(2s);
    EXPECT_EQ(f.VideoCap1->BannerText(),
              "Not recording: no camera is open (capture driver 3, --device on the command line)");
    EXPECT_THAT(log.containing("DefaultDeviceNumber"), IsEmpty());
    destroyForm();
}

} // namespace
