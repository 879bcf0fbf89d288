// SPDX-License-Identifier: GPL-2.0-or-later
// Where and how large the capture window sits in the control.
#include "VideoCapFixture.h"

#include "platform/win/Window.h"

#include <gmock/gmock.h>

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

struct Size
{
    int width;
    int height;
    bool operator==(const Size&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison shows 133x100 instead
// of raw bytes.
void PrintTo(const Size& s, std::ostream* os)
{
    *os << s.width << "x" << s.height;
}

class CaptureWindowFit : public VideoCapTest
{
protected:
    // The frame size goes into the driver's status before opening, since the control takes it from
    // the record fetched then. Bounds and flags are also set while closed, so the opening itself
    // makes the first fit and may throw out of this function.
    void open(Size frame, Size control, bool scaleToWindow, bool proportional)
    {
        driver().status.uiImageWidth = static_cast<UINT>(frame.width);
        driver().status.uiImageHeight = static_cast<UINT>(frame.height);
        cap->SetBounds(0, 0, control.width, control.height);
        cap->SetPreviewScaleToWindow(scaleToWindow);
        cap->SetPreviewScaleProportional(proportional);
        cap->SetDriverOpen(true);
    }
    Size windowSize() const
    {
        RECT rect;
        // A non-fatal check, because the ASSERT macros can only be used in functions returning
        // void.
        EXPECT_TRUE(GetClientRect(captureWindow(), &rect));
        return {rect.right - rect.left, rect.bottom - rect.top};
    }
};

struct FitCase
{
    Size frame;
    Size control;
    // The expected client size after the fit.
    Size window;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << "frame " << c.frame.width << "x" << c.frame.height << " in " << c.control.width << "x"
        << c.control.height;
}

class ProportionalFit : public CaptureWindowFit, public ::testing::WithParamInterface<FitCase>
{
};

// The side that limits the picture keeps the control's length and the other follows from the
// frame's ratio. For 640x480 in 300x200, 1.5 is wider than 1.333, so the height stays 200 and the
// width is 200 × 1.333 = 266.7, rounded to 267. In 320x300 the width stays 320 and the height
// becomes 240.
TEST_P(ProportionalFit, KeepsTheFramesAspectInsideTheControl)
{
    const auto c = GetParam();
    open(c.frame, c.control, true, true);
    EXPECT_EQ(windowSize(), c.window);
}

// Halves round to the even neighbour. That makes the 500x600 case sensitive to precision: an exact
// 7.5 would give 8, while the single-precision ratio gives 7. A frame of width 0 is no error here:
// its ratio is 0, and so is the width.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ProportionalFit,
    ::testing::Values(
        FitCase{{320, 240}, {320, 240}, {320, 240}}, // equal ratios: width kept
        FitCase{{320, 240}, {400, 240}, {320, 240}}, FitCase{{320, 240}, {320, 300}, {320, 240}},
        FitCase{{320, 240}, {640, 480}, {640, 480}}, FitCase{{640, 480}, {300, 200}, {267, 200}},
        FitCase{{720, 480}, {200, 101}, {152, 101}}, // 151.5 to the even 152
        FitCase{{720, 480}, {200, 103}, {154, 103}}, // 154.5 to the even 154
        // 9 × 5/6 is 7.5, but 9 × the single-precision 5/6 is 7.4999998
        FitCase{{500, 600}, {100, 9}, {7, 9}}, FitCase{{0, 240}, {200, 100}, {0, 100}}));

struct FitErrorCase
{
    Size frame;
    Size control;
    const char* message;
};

void PrintTo(const FitErrorCase& c, std::ostream* os)
{
    *os << "frame " << c.frame.width << "x" << c.frame.height << " in " << c.control.width << "x"
        << c.control.height;
}

class ProportionalFitError : public CaptureWindowFit,
                             public ::testing::WithParamInterface<FitErrorCase>
{
};

// The fit runs after the driver is connected, so its exception leaves the driver open. The window
// was created with the control's size and still has it.
TEST_P(ProportionalFitError, FailsBeforeTheWindowMoves)
{
    const auto c = GetParam();
    EXPECT_THAT([&] { open(c.frame, c.control, true, true); },
                ThrowsMessage<vcl::Exception>(StrEq(c.message)));
    EXPECT_TRUE(cap->DriverOpen());
    EXPECT_EQ(windowSize(), c.control) << "the window keeps the size it was created with";
}

// A non-zero number over zero reports a division by zero, while 0 / 0 reports an invalid
// operation. In the last case both ratios are 0 and count as equal, so the width 0 is kept and the
// height comes to 0 / 0.
INSTANTIATE_TEST_SUITE_P(
    Divisors, ProportionalFitError,
    ::testing::Values(FitErrorCase{{320, 240}, {200, 0}, "Floating point division by zero"},
                      FitErrorCase{{320, 240}, {0, 0}, "Invalid floating point operation"},
                      FitErrorCase{{320, 0}, {200, 100}, "Floating point division by zero"},
                      FitErrorCase{{0, 0}, {200, 100}, "Invalid floating point operation"},
                      FitErrorCase{{0, 240}, {0, 100}, "Invalid floating point operation"}));

// The same error can come from a later resize, and then reaches the caller of SetBounds. The 133
// is 100 × 4/3 rounded down.
TEST_F(CaptureWindowFit, ResizingToZeroHeightFailsAndKeepsTheWindow)
{
    open({320, 240}, {200, 100}, true, true);
    ASSERT_EQ(windowSize(), (Size{133, 100}));
    EXPECT_THAT([&] { cap->SetBounds(0, 0, 200, 0); },
                ThrowsMessage<vcl::EZeroDivide>(StrEq("Floating point division by zero")));
    EXPECT_EQ(windowSize(), (Size{133, 100}));
}

// The proportional flag is on here and has no effect, as it only counts together with scaling to
// the window.
TEST_F(CaptureWindowFit, WithoutScalingTheWindowHasTheFramesSizeWhateverTheControl)
{
    open({640, 480}, {100, 100}, false, true);
    EXPECT_EQ(windowSize(), (Size{640, 480}));
    cap->SetBounds(0, 0, 300, 50);
    EXPECT_EQ(windowSize(), (Size{640, 480}));
}

// The odd 10x10 shows that the resize does not touch the window at all. Had it been fitted to the
// frame again, it would be back at 320x240.
TEST_F(CaptureWindowFit, ResizingWithoutScalingLeavesAWindowAlone)
{
    open({320, 240}, {100, 100}, false, false);
    MoveWindow(captureWindow(), 0, 0, 10, 10, TRUE); // a size the control did not choose
    cap->SetBounds(0, 0, 300, 50);
    EXPECT_EQ(windowSize(), (Size{10, 10}));
}

TEST_F(CaptureWindowFit, StretchedTheWindowFollowsEveryResize)
{
    open({320, 240}, {100, 100}, true, false);
    EXPECT_EQ(windowSize(), (Size{100, 100}));
    cap->SetBounds(0, 0, 300, 50);
    EXPECT_EQ(windowSize(), (Size{300, 50}));
}

TEST_F(CaptureWindowFit, ProportionalFollowsResizes)
{
    open({320, 240}, {320, 240}, true, true);
    cap->SetBounds(0, 0, 300, 200);
    EXPECT_EQ(windowSize(), (Size{267, 200}));
}

TEST_F(CaptureWindowFit, ScaleFlagsAppliedWhileOpen)
{
    open({320, 240}, {200, 100}, false, false);
    ASSERT_EQ(windowSize(), (Size{320, 240}));
    log.clear();
    cap->SetPreviewScaleToWindow(true);
    ASSERT_EQ(countOf(WM_CAP_SET_SCALE), 1);
    EXPECT_EQ(logOf(WM_CAP_SET_SCALE)[0].wParam, 1u);
    EXPECT_EQ(windowSize(), (Size{200, 100}));
    cap->SetPreviewScaleProportional(true);
    EXPECT_EQ(windowSize(), (Size{133, 100}));
    EXPECT_EQ(countOf(WM_CAP_SET_SCALE), 1) << "only the scale-to-window flag is sent";
    // The proportional flag is still set at this point. Switching scaling off overrides it and
    // brings back the frame's size.
    cap->SetPreviewScaleToWindow(false);
    EXPECT_EQ(logOf(WM_CAP_SET_SCALE).at(1).wParam, 0u);
    EXPECT_EQ(windowSize(), (Size{320, 240}));
}

TEST_F(CaptureWindowFit, ScaleFlagGoesOutAtOpening)
{
    open({320, 240}, {200, 100}, true, false);
    EXPECT_EQ(logOf(WM_CAP_SET_SCALE).at(0).wParam, 1u);
}

// The status holds 32-bit sizes, but the properties accept at most 65535. The excess in the height
// is reported when it is read, not on opening.
TEST_F(VideoCapTest, FrameSizeIsZeroBeforeAnyStatusAndRangeCheckedAfter)
{
    EXPECT_EQ(cap->FrameWidth(), 0);
    EXPECT_EQ(cap->FrameHeight(), 0);
    driver().status.uiImageWidth = 65535;
    driver().status.uiImageHeight = 65536;
    // Stretching takes only the control's size. An unscaled or proportional fit would read the
    // frame height and fail during the opening.
    cap->SetPreviewScaleToWindow(true); // so that the fit asks for nothing out of range
    cap->SetDriverOpen(true);
    EXPECT_EQ(cap->FrameWidth(), 65535);
    EXPECT_THAT([&] { (void)cap->FrameHeight(); },
                ThrowsMessage<vcl::ERangeError>(StrEq("Range check error")));
}

} // namespace
