// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/WinControl.h"

#include "platform/win/Window.h"

#include <QWidget>

#include <unordered_map>

namespace vcl {

namespace {

// Gives a control a window and turns that window's messages into virtual calls. Handle() creates
// the window on first use and enters it in a table from handle to control; windowProc looks the
// control up there and passes the message to its WndProc, which sends mouse input to mouseMessage
// and size changes to WMSize. DestroyHandle() takes the entry out again, so the table holds only
// controls that have a window.
std::unordered_map<HWND, TWinControl*>& controlsByHandle()
{
    static std::unordered_map<HWND, TWinControl*> controls;
    return controls;
}

TShiftState shiftFromKeys(WPARAM keys)
{
    TShiftState shift = 0;
    if (keys & MK_SHIFT)
        shift |= ssShift;
    if (keys & MK_CONTROL)
        shift |= ssCtrl;
    if (keys & MK_LBUTTON)
        shift |= ssLeft;
    if (keys & MK_RBUTTON)
        shift |= ssRight;
    if (keys & MK_MBUTTON)
        shift |= ssMiddle;
    return shift;
}

} // namespace

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl()
{
    // Owned components go first, while this control's window still exists.
    DestroyComponents();
    DestroyHandle();
}

HWND TWinControl::Handle()
{
    if (m_handle != nullptr)
        return m_handle;
    // Asking the parent for its handle creates the whole chain of missing parent windows from the
    // top down.
    HWND parent = Parent() != nullptr ? Parent()->Handle() : nullptr;
    m_handle = win::createWindow(&TWinControl::windowProc, parent, widget(), 0, false);
    // The entry must be in place before the size is sent below, or windowProc would not find the
    // control and WMSize would miss the first size.
    controlsByHandle()[m_handle] = this;
    if (widget() != nullptr)
        win::sendSizeIfChanged(m_handle, Width(), Height());
    return m_handle;
}

void TWinControl::DestroyHandle()
{
    if (m_handle == nullptr)
        return;
    HWND handle = m_handle;
    // Unregistered before DestroyWindow, so that messages sent during destruction go to
    // DefWindowProcA and not to a control that may be half destroyed.
    controlsByHandle().erase(handle);
    m_handle = nullptr;
    DestroyWindow(handle);
}

void TWinControl::SetBounds(int left, int top, int width, int height)
{
    TControl::SetBounds(left, top, width, height);
    // The platform reports a size change at once, whether or not the window is on the screen.
    if (m_handle != nullptr)
        win::sendSizeIfChanged(m_handle, width, height);
}

LRESULT TWinControl::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = controlsByHandle().find(window);
    if (it == controlsByHandle().end())
        return DefWindowProcA(window, message, wParam, lParam);
    return it->second->WndProc(message, wParam, lParam);
}

LRESULT TWinControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK)
        return mouseMessage(message, wParam, lParam);
    if (message == WM_SIZE) {
        // The low word is the width and the high word the height: 0x00F00140 gives 320 by 240.
        WMSize(LOWORD(static_cast<std::uintptr_t>(lParam)),
               HIWORD(static_cast<std::uintptr_t>(lParam)));
        return 0;
    }
    return DefWindowProcA(m_handle, message, wParam, lParam);
}

LRESULT TWinControl::mouseMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // These macros keep the sign, so a position left of or above the window comes out negative.
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    const TShiftState shift = shiftFromKeys(wParam);
    switch (message) {
    case WM_MOUSEMOVE:
        MouseMove(shift, x, y);
        break;
    case WM_LBUTTONDOWN:
        m_clicked = true;
        MouseDown(TMouseButton::mbLeft, shift, x, y);
        break;
    case WM_LBUTTONUP: {
        // A click is a press and a release on the control; the release after a double-click
        // is not a click.
        const bool clicked = m_clicked;
        // Cleared before Click() runs, so a release handled while the click handler is still
        // running does not count as a second click.
        m_clicked = false;
        if (clicked)
            Click();
        MouseUp(TMouseButton::mbLeft, shift, x, y);
        break;
    }
    // Leaves m_clicked false. A double-click thus gives MouseDown, Click, MouseUp, then DblClick,
    // MouseDown with ssDouble, and MouseUp alone.
    case WM_LBUTTONDBLCLK:
        DblClick();
        MouseDown(TMouseButton::mbLeft, shift | ssDouble, x, y);
        break;
    case WM_RBUTTONDOWN:
        MouseDown(TMouseButton::mbRight, shift, x, y);
        break;
    case WM_RBUTTONUP:
        MouseUp(TMouseButton::mbRight, shift, x, y);
        break;
    case WM_RBUTTONDBLCLK:
        MouseDown(TMouseButton::mbRight, shift | ssDouble, x, y);
        break;
    case WM_MBUTTONDOWN:
        MouseDown(TMouseButton::mbMiddle, shift, x, y);
        break;
    case WM_MBUTTONUP:
        MouseUp(TMouseButton::mbMiddle, shift, x, y);
        break;
    case WM_MBUTTONDBLCLK:
        MouseDown(TMouseButton::mbMiddle, shift | ssDouble, x, y);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace vcl
