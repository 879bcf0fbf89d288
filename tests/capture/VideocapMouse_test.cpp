// SPDX-License-Identifier: GPL-2.0-or-later
// Mouse input on the capture window reaches the control; other messages stay with the window.
#include "VideoCapFixture.h"

#include "platform/win/Window.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class CaptureWindowMouse : public VideoCapTest
{
protected:
    // The base class creates the control, so it has to run before the handlers are assigned. They
    // belong to this cap and would be lost if a test installed other drivers.
    void SetUp() override
    {
        VideoCapTest::SetUp();
        cap->OnClick = [this](vcl::TObject*) { events.push_back("click"); };
        cap->OnDblClick = [this](vcl::TObject*) { events.push_back("dblclick"); };
        cap->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton button, vcl::TShiftState, int x,
                                  int y) {
            // Button numbers follow the enumeration: 0 for left, 1 for right and 2 for middle, as
            // the cases further down expect.
            events.push_back("down " + std::to_string(static_cast<int>(button)) + " " +
                             std::to_string(x) + "," + std::to_string(y));
        };
        cap->OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton button, vcl::TShiftState, int,
                                int) {
            events.push_back("up " + std::to_string(static_cast<int>(button)));
        };
        cap->OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int x, int y) {
            events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
        };
        cap->SetDriverOpen(true);
        window = captureWindow();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test sends messages
        // to a null window.
        ASSERT_NE(window, nullptr);
    }

    HWND window = nullptr;
    std::vector<std::string> events;
};

// One message yields two events in this order, the double click before the press. The answer 1
// comes from the forwarding. MAKELPARAM puts x into the low word and y into the high word, giving
// 12,34.
TEST_F(CaptureWindowMouse, LeftDoubleClickFiresTheControlsDblClick)
{
    EXPECT_EQ(SendMessageA(window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(12, 34)), 1);
    EXPECT_THAT(events, ElementsAre("dblclick", "down 0 12,34"));
}

// Of the double clicks only the left one is forwarded, so neither a press nor a double click may
// appear for these.
TEST_F(CaptureWindowMouse, RightAndMiddleDoubleClicksStayWithTheCaptureWindow)
{
    SendMessageA(window, WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(1, 2));
    SendMessageA(window, WM_MBUTTONDBLCLK, MK_MBUTTON, MAKELPARAM(1, 2));
    EXPECT_TRUE(events.empty());
}

struct MouseCase
{
    UINT message;
    const char* event;
};

TEST_F(CaptureWindowMouse, ButtonsAndMovesGoToTheControlAndAnswerOne)
{
    const MouseCase cases[] = {
        {WM_MOUSEMOVE, "move 5,6"}, {WM_LBUTTONDOWN, "down 0 5,6"},
        {WM_LBUTTONUP, "up 0"},     {WM_RBUTTONDOWN, "down 1 5,6"},
        {WM_RBUTTONUP, "up 1"},     {WM_MBUTTONDOWN, "down 2 5,6"},
        {WM_MBUTTONUP, "up 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        events.clear();
        EXPECT_EQ(SendMessageA(window, c.message, 0, MAKELPARAM(5, 6)), 1);
        ASSERT_FALSE(events.empty());
        // Only the last event is compared. The left release follows the left press of the case
        // before it, so a "click" comes ahead of "up 0".
        EXPECT_EQ(events.back(), c.event);
    }
}

// The click is fired while the release is handled and before OnMouseUp, so a click handler runs
// before the matching "up".
TEST_F(CaptureWindowMouse, PressAndReleaseMakeAClick)
{
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(3, 4));
    EXPECT_THAT(events, ElementsAre("down 0 3,4", "click", "up 0"));
}

// Taking over the mouse must not swallow the window's own messages. The answer is the control's
// address, stored at opening, which the callbacks also depend on.
TEST_F(CaptureWindowMouse, CaptureMessagesStillReachTheCaptureWindow)
{
    log.clear();
    EXPECT_EQ(SendMessageA(window, WM_CAP_GET_USER_DATA, 0, 0),
              reinterpret_cast<LRESULT>(cap.get()));
    EXPECT_EQ(countOf(WM_CAP_GET_USER_DATA), 1);
}

} // namespace
