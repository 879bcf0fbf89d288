// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The capture-window service's entry points below the capture-window binding.

#include "platform/win/WinTypes.h"

#include <functional>
#include <string>

namespace avicap {

// A capture window: a child of parent answering every capture message; 0 when it cannot be made.
HWND createCaptureWindow(const std::string& title, DWORD style, int x, int y, int width, int height,
                         HWND parent, int id);

// What the service has to tell goes to the callbacks the window holds, when it holds them.
void reportStatus(HWND window, int id, const std::string& text);
void reportError(HWND window, int id, const std::string& text);

// The seam for tests: every message a capture window handled, with its result.
using MessageObserver =
    std::function<void(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT result)>;
void setMessageObserver(MessageObserver observer);

} // namespace avicap
