// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Windows and messages: a table of live windows, each with its procedure, its slots, its parent and
// the Qt widget that shows it. Handles are never reused, so a stale handle is simply not a window.

#include "platform/win/WinTypes.h"

#include <exception>
#include <functional>

class QWidget;

struct RECT
{
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL DestroyWindow(HWND window);
HWND GetParent(HWND window);
BOOL IsWindow(HWND window);
BOOL GetClientRect(HWND window, RECT* rect);

namespace win {

// Creates a window shown by widget. The widget's mouse and size input becomes WM_* messages sent
// through the window's current procedure. With ownsWidget the window deletes the widget when it
// is destroyed; either way, a widget that Qt deletes first takes its window with it.
HWND createWindow(WNDPROC proc, HWND parent, QWidget* widget, int id, bool ownsWidget);
QWidget* widgetOf(HWND window);
// Sends WM_SIZE unless the window was last told this very size (Qt resize events and explicit
// sizing both report, the procedure hears it once).
void sendSizeIfChanged(HWND window, int width, int height);

// Runs fn for code called from Qt's event loop: an exception never crosses back into Qt, it goes
// to the sink (the application's top-level error box once the application object is up).
void dispatchGuarded(const std::function<void()>& fn) noexcept;
void setExceptionSink(std::function<void(const std::exception_ptr&)> sink);

} // namespace win
