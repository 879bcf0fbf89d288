// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/Window.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gmock/gmock.h>

#include <memory>
#include <vector>

namespace {

// Creates windows through win::createWindow with a procedure that records each message, then sends
// messages, moves, destroys or feeds Qt events and compares the record. The record is one global
// list that the fixture empties before each test, and some tests empty it again halfway to leave
// out earlier messages. Destroying a window also records WM_DESTROY, so counts are compared before
// the closing DestroyWindow.
struct Received
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Global because a window procedure is a plain function pointer and cannot carry a test's own
// state.
std::vector<Received> g_received;

// Returns 42 so that a test can tell this procedure's answer from the 0 that a dead or null window
// gives.
LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_received.push_back({window, message, wParam, lParam});
    return 42;
}

// Answers WM_USER itself and passes everything else to the procedure whose address is in the user
// data slot. That slot must be filled before the first message arrives.
LRESULT subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWL_USERDATA));
    if (message == WM_USER)
        return 7;
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

class WindowTest : public testing::Test
{
protected:
    void SetUp() override { g_received.clear(); }
};

TEST_F(WindowTest, MessageReachesTheCurrentProcedureAndItsResultComesBack)
{
    HWND window = win::createWindow(recordingProc, nullptr, nullptr, 5001, false);
    EXPECT_EQ(SendMessageA(window, WM_USER + 10, 3, 4), 42);
    // Just the one sent message is there, so creating the window reported nothing to the
    // procedure.
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].message, WM_USER + 10);
    EXPECT_EQ(g_received[0].wParam, 3u);
    EXPECT_EQ(g_received[0].lParam, 4);
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_ID), 5001);
    DestroyWindow(window);
}

TEST_F(WindowTest, SubclassingKeepsThePreviousProcedureInTheUserDataSlot)
{
    HWND window = win::createWindow(recordingProc, nullptr, nullptr, 0, false);
    // Setting the procedure returns the one it replaces, which the next line stores for
    // subclassProc.
    LONG_PTR previous =
        SetWindowLongPtrA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&subclassProc));
    SetWindowLongPtrA(window, GWL_USERDATA, previous);
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 7);
    EXPECT_EQ(SendMessageA(window, WM_USER + 1, 0, 0), 42);
    // WM_USER was answered with 7 and not passed on, so the recorder saw the second message alone.
    EXPECT_EQ(g_received.size(), 1u);
    DestroyWindow(window);
}

TEST_F(WindowTest, DestroyedWindowAnswersNothingAndNeverCrashes)
{
    HWND window = win::createWindow(recordingProc, nullptr, nullptr, 0, false);
    ASSERT_TRUE(DestroyWindow(window));
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].message, WM_DESTROY);
    // Drops the WM_DESTROY, so that the final check proves the calls on the dead handle reached no
    // procedure.
    g_received.clear();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_USERDATA), 0);
    EXPECT_FALSE(MoveWindow(window, 0, 0, 10, 10, TRUE));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_TRUE(g_received.empty());
    EXPECT_EQ(SendMessageA(nullptr, WM_USER, 0, 0), 0);
}

TEST_F(WindowTest, DestroyingAParentDestroysItsChildren)
{
    HWND parent = win::createWindow(recordingProc, nullptr, nullptr, 0, false);
    HWND child = win::createWindow(recordingProc, parent, nullptr, 0, false);
    EXPECT_EQ(GetParent(child), parent);
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(child));
    ASSERT_EQ(g_received.size(), 2u);
    // The parent's message comes first and the child's second, so the child is at index 1.
    EXPECT_EQ(g_received[1].window, child);
    EXPECT_EQ(g_received[1].message, WM_DESTROY);
}

TEST_F(WindowTest, DeletingTheWidgetDestroysItsWindow)
{
    auto widget = std::make_unique<QWidget>();
    HWND window = win::createWindow(recordingProc, nullptr, widget.get(), 0, false);
    // The widget goes first here, and the window must follow without a DestroyWindow call.
    widget.reset();
    EXPECT_FALSE(IsWindow(window));
    ASSERT_FALSE(g_received.empty());
    EXPECT_EQ(g_received.back().message, WM_DESTROY);
}

TEST_F(WindowTest, MoveWindowPlacesTheWidgetAndReportsTheSizeOnce)
{
    QWidget parent;
    auto* child = new QWidget(&parent); // owned by parent
    HWND window = win::createWindow(recordingProc, nullptr, child, 0, false);
    win::sendSizeIfChanged(window, 30, 20);
    // The same size again must stay silent.
    win::sendSizeIfChanged(window, 30, 20);
    // Moves the widget but keeps 30 by 20, so no second WM_SIZE may follow.
    MoveWindow(window, 1, 2, 30, 20, TRUE);
    EXPECT_EQ(child->geometry(), QRect(1, 2, 30, 20));
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].message, WM_SIZE);
    // Width goes in the low word and height in the high word: 20 * 65536 + 30 = 1310750.
    EXPECT_EQ(g_received[0].lParam, MAKELPARAM(30, 20));
    DestroyWindow(window);
}

struct MouseCase
{
    QEvent::Type type;
    Qt::MouseButton button;
    UINT message;
};

// GoogleTest finds this by argument lookup and uses it to show the parameter. Without it a failure
// would print raw bytes.
void PrintTo(const MouseCase& c, std::ostream* os)
{
    *os << "message 0x" << std::hex << c.message;
}

// WindowTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class MouseInputTest : public WindowTest, public testing::WithParamInterface<MouseCase>
{
};

TEST_P(MouseInputTest, QtMouseInputBecomesTheWindowMessageWithPackedCoordinates)
{
    const MouseCase c = GetParam();
    QWidget widget;
    widget.resize(100, 100);
    HWND window = win::createWindow(recordingProc, nullptr, &widget, 0, false);
    // Leaves out whatever creating the window may have sent, so the count below belongs to the
    // mouse event.
    g_received.clear();
    const QPointF at(12, 34);
    // Qt's list of held buttons no longer contains the one just released, so it is empty for a
    // release. For a move the button is NoButton, which gives an empty list as well.
    QMouseEvent event(c.type, at, widget.mapToGlobal(at), c.button,
                      c.type == QEvent::MouseButtonRelease ? Qt::NoButton
                                                           : Qt::MouseButtons(c.button),
                      Qt::NoModifier);
    // sendEvent delivers directly, so the message is recorded by the time it returns and no event
    // loop is needed.
    QCoreApplication::sendEvent(&widget, &event);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].message, c.message);
    EXPECT_EQ(GET_X_LPARAM(g_received[0].lParam), 12);
    EXPECT_EQ(GET_Y_LPARAM(g_received[0].lParam), 34);
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(
    AllButtons, MouseInputTest,
    testing::Values(MouseCase{QEvent::MouseMove, Qt::NoButton, WM_MOUSEMOVE},
                    MouseCase{QEvent::MouseButtonPress, Qt::LeftButton, WM_LBUTTONDOWN},
                    MouseCase{QEvent::MouseButtonRelease, Qt::LeftButton, WM_LBUTTONUP},
                    MouseCase{QEvent::MouseButtonDblClick, Qt::LeftButton, WM_LBUTTONDBLCLK},
                    MouseCase{QEvent::MouseButtonPress, Qt::RightButton, WM_RBUTTONDOWN},
                    MouseCase{QEvent::MouseButtonRelease, Qt::RightButton, WM_RBUTTONUP},
                    MouseCase{QEvent::MouseButtonDblClick, Qt::RightButton, WM_RBUTTONDBLCLK},
                    MouseCase{QEvent::MouseButtonPress, Qt::MiddleButton, WM_MBUTTONDOWN},
                    MouseCase{QEvent::MouseButtonRelease, Qt::MiddleButton, WM_MBUTTONUP},
                    MouseCase{QEvent::MouseButtonDblClick, Qt::MiddleButton, WM_MBUTTONDBLCLK}));

TEST_F(WindowTest, PackedCoordinatesKeepTheirSign)
{
    // Each half has 16 bits. -3 is stored as 0xFFFD and must be widened with its sign, or it would
    // read as 65533. The mask turns 70000 into 4464, which fits without touching the sign bit.
    const LPARAM packed = MAKELPARAM(-3, 70000 & 0x7FFF);
    EXPECT_EQ(GET_X_LPARAM(packed), -3);
    EXPECT_EQ(GET_Y_LPARAM(packed), 70000 & 0x7FFF);
}

} // namespace
