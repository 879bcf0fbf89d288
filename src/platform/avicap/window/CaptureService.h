// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The capture-window service's entry points below the capture-window binding.

#include "platform/avicap/base/Result.h"
#include "platform/win/WinTypes.h"

#include <functional>
#include <string>

namespace avicap {

// A capture window: a child of parent answering every capture message; 0 when it cannot be made.
HWND createCaptureWindow(const std::string& title, DWORD style, int x, int y, int width, int height,
                         HWND parent, int id);

// Looks at the devices and the stored network cameras again: every listing of the drivers
// starts so, and so does the first use of the list.
void lookForDrivers();

// A network camera for this run only (never stored), from its URL: its driver index, or why it
// has none (a URL that is no camera's, no place left in the list).
Expected<int> addRunCamera(const std::string& url);

// The URL of the network camera at a driver index as it may be shown (no password); empty when
// the driver is no network camera.
std::string shownNetworkCameraUrl(int index);

// The service's dialog of network cameras over parent, which adds, edits, tests and removes
// them. The name of the camera added or edited last, empty when none was.
std::string editNetworkCameras(HWND parent);

// What the service has to tell goes to the callbacks the window holds, when it holds them.
void reportStatus(HWND window, int id, const std::string& text);
void reportError(HWND window, int id, const std::string& text);

// The seam for tests: every message a capture window handled, with its result.
using MessageObserver =
    std::function<void(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT result)>;
void setMessageObserver(MessageObserver observer);

} // namespace avicap
