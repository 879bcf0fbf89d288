// SPDX-License-Identifier: GPL-2.0-or-later
// The binding's two functions over the capture service: driver descriptions into the caller's
// buffers, and capture windows that answer the capture messages.

#include "capture/vfw.h"
#include "platform/avicap/drivers/DriverList.h"
#include "platform/win/Window.h"
#include "support/avicap/drivers/FakeFrameDriver.h"
#include "support/avicap/drivers/v4l2/CameraRig.h"

#include <gmock/gmock.h>

#include <QWidget>

#include <cstring>

namespace {

using avicap::DriverList;
using avicap::FakeFrameDriver;

// installForTest changes the one list that the whole process shares. The destructor puts the
// system drivers back after each test, also when an ASSERT has ended the test early.
class VfwTest : public testing::Test
{
protected:
    ~VfwTest() override { DriverList::instance().restoreSystemDrivers(); }
};

TEST_F(VfwTest, DescriptionsOfDriversAtZeroOneAndThree)
{
    // The nullptr keeps place 2 empty. An index is a place in the list, so "Three" stays at 3 and
    // does not move up to 2.
    DriverList::instance().installForTest({std::make_shared<FakeFrameDriver>("Zero", "0.1"),
                                           std::make_shared<FakeFrameDriver>("One", "1.1"), nullptr,
                                           std::make_shared<FakeFrameDriver>("Three", "3.1")});
    struct Case
    {
        WORD index;
        BOOL found;
        const char* name;
        const char* version;
    };
    // The rows cover the gap at 2, the first index past the end (4), and 9 and 10 further out. A
    // driver that is not found must leave both texts empty.
    for (const Case& c :
         {Case{0, TRUE, "Zero", "0.1"}, Case{1, TRUE, "One", "1.1"}, Case{2, FALSE, "", ""},
          Case{3, TRUE, "Three", "3.1"}, Case{4, FALSE, "", ""}, Case{9, FALSE, "", ""},
          Case{10, FALSE, "", ""}}) {
        // Adds the index to a failure message, since the rows share the same assertions.
        SCOPED_TRACE(c.index);
        char name[80] = "";
        char version[80] = "";
        EXPECT_EQ(capGetDriverDescriptionA(c.index, name, sizeof name, version, sizeof version),
                  c.found);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(version, c.version);
    }
}

TEST_F(VfwTest, CamerasComeInDeviceNumberOrderBeforeTheTestPattern)
{
    using testing_support::FakeV4l2Device;
    // video10 sorts before video2 by name; metadata nodes are no capture drivers.
    testing_support::CameraRig rig{{{"/dev/video10", FakeV4l2Device::mjpegCamera("Back Yard")},
                                    {"/dev/video11", FakeV4l2Device::metadataNode("Back Yard")},
                                    {"/dev/video2", FakeV4l2Device::yuyvCamera("Front Door")},
                                    {"/dev/video3", FakeV4l2Device::metadataNode("Front Door")}}};
    std::vector<std::string> listed;
    // The loop goes on after an index without a driver, and each text starts with its index. A gap
    // between the drivers would therefore show in the numbers of the expected list.
    for (WORD index = 0; index < 10; ++index) {
        char name[80] = "", version[80] = "";
        if (capGetDriverDescriptionA(index, name, sizeof name, version, sizeof version))
            listed.push_back(std::to_string(index) + " " + name + " | " + version);
    }
    // video2 comes first as index 0 and video10 second as index 1. The two metadata nodes take up
    // no index, so the test pattern follows at 2.
    EXPECT_THAT(listed,
                testing::ElementsAre("0 Front Door | uvcvideo 6.1.0",
                                     "1 Back Yard | uvcvideo 6.1.0", "2 Test Pattern | 1.0"));
}

TEST_F(VfwTest, TextsAreCutToTheBufferAndTerminated)
{
    DriverList::instance().installForTest(
        {std::make_shared<FakeFrameDriver>("A rather long camera name", "12.34.56")});
    char name[8];
    char version[4];
    // Filling both buffers with 'x' proves that the call writes the terminating zero itself. With
    // 8 bytes, 7 characters and the zero fit, "A rathe"; with 4 bytes it is "12." and the zero.
    std::memset(name, 'x', sizeof name);
    std::memset(version, 'x', sizeof version);
    ASSERT_TRUE(capGetDriverDescriptionA(0, name, sizeof name, version, sizeof version));
    EXPECT_STREQ(name, "A rathe");
    EXPECT_STREQ(version, "12.");
    // Nowhere to write: nothing written, the driver is still found.
    EXPECT_TRUE(capGetDriverDescriptionA(0, nullptr, 0, version, 0));
}

TEST_F(VfwTest, CutNeverSplitsACharacter)
{
    // The name is 9 bytes long: 7 for "Kamera " and 2 for the last letter. The buffer of 9 has 8
    // for text, which would end on 0xC3 alone, so the cut goes back to 7 bytes.
    DriverList::instance().installForTest({std::make_shared<FakeFrameDriver>("Kamera \xC3\xBC")});
    char name[9]; // room for "Kamera " and one byte of the two of "ü"
    ASSERT_TRUE(capGetDriverDescriptionA(0, name, sizeof name, nullptr, 0));
    EXPECT_STREQ(name, "Kamera ");
}

TEST_F(VfwTest, TheRealListEndsWithTheTestPattern)
{
    // Stays -1 when not even index 0 has a driver. Cameras of the machine may come before the test
    // pattern, so the test fixes no number and looks at the last entry found.
    int last = -1;
    char name[80];
    char version[80];
    for (WORD index = 0; index < 10; ++index) {
        if (!capGetDriverDescriptionA(index, name, sizeof name, version, sizeof version))
            break;
        last = index;
    }
    // Must hold before the cast below, which would turn -1 into the index 65535.
    ASSERT_GE(last, 0);
    ASSERT_TRUE(capGetDriverDescriptionA(static_cast<WORD>(last), name, sizeof name, version,
                                         sizeof version));
    EXPECT_STREQ(name, "Test Pattern");
    EXPECT_STREQ(version, "1.0");
}

TEST_F(VfwTest, CaptureWindowAnswersTheCaptureMessages)
{
    DriverList::instance().installForTest({std::make_shared<FakeFrameDriver>()});
    QWidget parentWidget;
    const HWND parent = win::createWindow(&DefWindowProcA, nullptr, &parentWidget, 0, false);
    const HWND window =
        capCreateCaptureWindowA(nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent, 5001);
    ASSERT_NE(window, nullptr);
    // User data belongs to the window and not to a driver: it is kept and given back before
    // anything is connected.
    SendMessageA(window, WM_CAP_SET_USER_DATA, 0, 77);
    EXPECT_EQ(SendMessageA(window, WM_CAP_GET_USER_DATA, 0, 0), 77);
    // The wParam 0 is the driver's index, here the fake. The status and the capabilities are asked
    // for after this, as they describe the connected driver.
    ASSERT_NE(SendMessageA(window, WM_CAP_DRIVER_CONNECT, 0, 0), 0);
    CAPSTATUS status{};
    // wParam carries the size of the structure and lParam its address. The answer is not 0 when
    // the structure was filled.
    ASSERT_NE(
        SendMessageA(window, WM_CAP_GET_STATUS, sizeof status, reinterpret_cast<LPARAM>(&status)),
        0);
    EXPECT_EQ(status.uiImageWidth, 320u);
    EXPECT_EQ(status.uiImageHeight, 240u);
    CAPDRIVERCAPS caps{};
    ASSERT_NE(
        SendMessageA(window, WM_CAP_DRIVER_GET_CAPS, sizeof caps, reinterpret_cast<LPARAM>(&caps)),
        0);
    EXPECT_EQ(caps.fHasOverlay, 0);
    EXPECT_EQ(caps.fHasDlgVideoFormat, 1);
    // The child goes before its parent. After that the parent's handle is stale, and a capture
    // window asked for under it must come back as nullptr.
    DestroyWindow(window);
    DestroyWindow(parent);
    EXPECT_EQ(capCreateCaptureWindowA("x", WS_CHILD, 0, 0, 1, 1, parent, 1), nullptr);
}

} // namespace
