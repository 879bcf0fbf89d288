// SPDX-License-Identifier: GPL-2.0-or-later
// Preview, overlay, grabbing a still and the driver's three dialogs.
#include "VideoCapFixture.h"

#include "platform/win/Window.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

// Unlike a capability query, which closes the driver again, switching the preview on leaves it
// open, since the picture needs the window.
TEST_F(VideoCapTest, PreviewOnAClosedDriverOpensItAndStaysOpen)
{
    countStatus();
    cap->SetVideoPreview(true);
    EXPECT_TRUE(cap->DriverOpen());
    EXPECT_TRUE(cap->VideoPreview());
    ASSERT_EQ(countOf(WM_CAP_SET_PREVIEW), 1);
    EXPECT_EQ(logOf(WM_CAP_SET_PREVIEW)[0].wParam, 1u);
    EXPECT_EQ(statusCount, 3) << "two for the opening, one after the switch";
}

// Off is already the current value while closed, so no driver is opened just to switch something
// off.
TEST_F(VideoCapTest, PreviewOffWithoutAWindowDoesNothing)
{
    cap->SetVideoPreview(false);
    EXPECT_FALSE(cap->DriverOpen());
    EXPECT_TRUE(log.empty());
}

TEST_F(VideoCapTest, PreviewReadsTheLastStatusAndEndsWithTheWindow)
{
    cap->SetVideoPreview(true);
    // The control compares the new value with its last fetched status, so a repeated true sends
    // nothing, not even a status request.
    log.clear();
    cap->SetVideoPreview(true);
    EXPECT_TRUE(log.empty()) << "the value read now is the value written";
    cap->SetVideoPreview(false);
    EXPECT_EQ(logOf(WM_CAP_SET_PREVIEW).at(0).wParam, 0u);
    EXPECT_FALSE(cap->VideoPreview());
    cap->SetVideoPreview(true);
    // Closes with the preview still on, to show that the value read afterwards does not come from
    // the old status.
    cap->SetDriverOpen(false);
    EXPECT_FALSE(cap->VideoPreview());
}

// The comparison with the current value comes before the capability check. Otherwise switching off
// would throw for a driver without overlay, or with no driver at all.
TEST_F(VideoCapTest, OverlayOffWhileOffIsNoErrorEvenWithoutOverlay)
{
    cap->SetVideoOverlay(false);
    cap->SetDriverIndex(-1);
    cap->SetVideoOverlay(false);
    EXPECT_TRUE(log.empty());
}

// The control opens the driver briefly to ask for its capabilities, finds no overlay and closes it
// before throwing. With index -1 the capabilities are simply absent, so the error is the same and
// not a failed connect.
TEST_F(VideoCapTest, OverlayOnWithoutOverlayModeFails)
{
    EXPECT_THAT([&] { cap->SetVideoOverlay(true); },
                ThrowsMessage<ENoOverlayException>(StrEq("Driver has no overlay mode")));
    EXPECT_FALSE(cap->DriverOpen());
    EXPECT_EQ(countOf(WM_CAP_SET_OVERLAY), 0);

    cap->SetDriverIndex(-1);
    EXPECT_THROW(cap->SetVideoOverlay(true), ENoOverlayException);
}

// The capability request appears because this is the first query for the driver. The grab and the
// switch are each followed by a fresh status, which is where VideoOverlay takes its value from.
// Switching off needs neither the check nor the grab.
TEST_F(VideoCapTest, OverlayOnGrabsAStillFirst)
{
    driver().caps.fHasOverlay = TRUE;
    cap->SetDriverOpen(true);
    log.clear();
    cap->SetVideoOverlay(true);
    EXPECT_THAT(messageIds(),
                ElementsAre(WM_CAP_DRIVER_GET_CAPS, WM_CAP_GRAB_FRAME, WM_CAP_GET_STATUS,
                            WM_CAP_SET_OVERLAY, WM_CAP_GET_STATUS));
    EXPECT_EQ(logOf(WM_CAP_SET_OVERLAY)[0].wParam, 1u);
    EXPECT_TRUE(cap->VideoOverlay());
    log.clear();
    cap->SetVideoOverlay(false);
    EXPECT_THAT(messageIds(), ElementsAre(WM_CAP_SET_OVERLAY, WM_CAP_GET_STATUS));
    EXPECT_FALSE(cap->VideoOverlay());
}

TEST_F(VideoCapTest, OverlayOnAClosedDriverOpensIt)
{
    driver().caps.fHasOverlay = TRUE;
    cap->SetVideoOverlay(true);
    EXPECT_TRUE(cap->DriverOpen());
    EXPECT_TRUE(cap->VideoOverlay());
}

TEST_F(VideoCapTest, GrabStill)
{
    EXPECT_FALSE(cap->GrabStill()) << "no window";
    EXPECT_TRUE(log.empty());
    cap->SetDriverOpen(true);
    countStatus();
    EXPECT_TRUE(cap->GrabStill());
    EXPECT_EQ(statusCount, 1);
    // From here the driver answers the grab with 0, which GrabStill passes on as false.
    driver().respond(WM_CAP_GRAB_FRAME, 0);
    EXPECT_FALSE(cap->GrabStill());
    EXPECT_EQ(statusCount, 1) << "no refresh after a failed grab";
}

struct DialogCase
{
    const char* name;
    UINT message;
    bool (TVideoCap::*show)();
    // True where confirming the dialog can change the picture, so that the control has to fetch
    // the status again and fire OnStatus once more.
    bool changesPicture;
};

void PrintTo(const DialogCase& c, std::ostream* os)
{
    *os << c.name << " dialog (message " << c.message << ")";
}

const DialogCase dialogCases[] = {
    {"format", WM_CAP_DLG_VIDEOFORMAT, &TVideoCap::ShowFormatDialog, true},
    {"source", WM_CAP_DLG_VIDEOSOURCE, &TVideoCap::ShowSourceDialog, true},
    {"compression", WM_CAP_DLG_VIDEOCOMPRESSION, &TVideoCap::ShowCompressionDialog, false},
};

class DriverDialog : public VideoCapTest, public ::testing::WithParamInterface<DialogCase>
{
protected:
    // The smart pointer is dereferenced first because unique_ptr has no ->* operator. The outer
    // parentheses are needed since the call binds tighter than .* does.
    bool show() { return ((*cap).*GetParam().show)(); }
};

TEST_P(DriverDialog, ConfirmedWhileOpenRefreshesOnceWhereThePictureMayChange)
{
    cap->SetDriverOpen(true);
    countStatus();
    log.clear();
    driver().answerDialogs(1);
    EXPECT_TRUE(show());
    EXPECT_EQ(statusCount, GetParam().changesPicture ? 1 : 0);
    EXPECT_EQ(countOf(GetParam().message), 1);
    EXPECT_TRUE(cap->DriverOpen());
}

TEST_P(DriverDialog, CancelledWhileOpenFiresNoStatus)
{
    cap->SetDriverOpen(true);
    countStatus();
    log.clear();
    driver().answerDialogs(0);
    EXPECT_FALSE(show());
    EXPECT_EQ(statusCount, 0);
    EXPECT_THAT(messageIds(), ElementsAre(GetParam().message));
}

// The hook runs while the driver handles the dialog message, which is the only moment to see the
// temporary window alive. The expected count is two for the opening, plus one for the refresh
// where the picture may change.
TEST_P(DriverDialog, OnAClosedDriverTheWindowLivesOnlyWhileTheDialogIsUp)
{
    bool openDuringDialog = false;
    driver().onMessage = [&](const avicap::ScriptedDriver::Message& m) {
        if (m.message == GetParam().message)
            openDuringDialog = cap->DriverOpen() && IsWindow(m.window);
    };
    countStatus();
    EXPECT_TRUE(show());
    EXPECT_TRUE(openDuringDialog);
    EXPECT_FALSE(cap->DriverOpen());
    EXPECT_FALSE(IsWindow(captureWindow()));
    EXPECT_EQ(statusCount, GetParam().changesPicture ? 3 : 2);
}

// The temporary window must go on this path too, or a cancelled dialog would leave the driver in
// use.
TEST_P(DriverDialog, CancelledOnAClosedDriverClosesAllTheSame)
{
    driver().answerDialogs(0);
    countStatus();
    EXPECT_FALSE(show());
    EXPECT_FALSE(cap->DriverOpen());
    EXPECT_EQ(statusCount, 2) << "only the opening's";
}

// Having no driver counts as a dialog not confirmed. A selected driver that refuses to connect
// throws instead.
TEST_P(DriverDialog, NoDriverSelectedGivesFalseAndCreatesNoWindow)
{
    cap->SetDriverIndex(-1);
    EXPECT_FALSE(show());
    EXPECT_TRUE(log.empty());
}

TEST_P(DriverDialog, OpeningErrorsReachTheCaller)
{
    driver().failConnect();
    EXPECT_THROW(show(), ENotConnectException);
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Dialogs, DriverDialog, ::testing::ValuesIn(dialogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The driver changes its frame size while the dialog is up, as a confirmed format would. The
// refresh after the dialog has to fetch the new size first and then fit the window to it.
TEST_F(VideoCapTest, ConfirmedFormatReportsTheNewFrameSizeAndFitsIt)
{
    cap->SetDriverOpen(true);
    driver().onMessage = [&](const avicap::ScriptedDriver::Message& m) {
        if (m.message == WM_CAP_DLG_VIDEOFORMAT) {
            driver().status.uiImageWidth = 640;
            driver().status.uiImageHeight = 480;
        }
    };
    EXPECT_TRUE(cap->ShowFormatDialog());
    EXPECT_EQ(cap->FrameWidth(), 640);
    EXPECT_EQ(cap->FrameHeight(), 480);
    RECT rect;
    ASSERT_TRUE(GetClientRect(captureWindow(), &rect));
    EXPECT_EQ(rect.right, 640) << "unscaled, the window takes the new frame size";
    EXPECT_EQ(rect.bottom, 480);
}

// The status is fetched before the temporary window closes, and closing keeps the record. The new
// width can therefore be read without a driver open, until another index is chosen.
TEST_F(VideoCapTest, ConfirmedFormatOnAClosedDriverKeepsTheNewSize)
{
    driver().onMessage = [&](const avicap::ScriptedDriver::Message& m) {
        if (m.message == WM_CAP_DLG_VIDEOFORMAT)
            driver().status.uiImageWidth = 176;
    };
    EXPECT_TRUE(cap->ShowFormatDialog());
    EXPECT_FALSE(cap->DriverOpen());
    EXPECT_EQ(cap->FrameWidth(), 176);
}

} // namespace
