// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/window/CaptureService.h"

#include "platform/avicap/picture/LibavLog.h"
#include "platform/avicap/window/CaptureWindow.h"

namespace avicap {

HWND createCaptureWindow(const std::string& title, DWORD style, int x, int y, int width, int height,
                         HWND parent, int id)
{
    // Every use of libav follows a capture window: its libraries log into ours from here on.
    routeLibavLog();
    return CaptureWindow::create(title, style, x, y, width, height, parent, id);
}

void reportStatus(HWND window, int id, const std::string& text)
{
    if (const auto capture = CaptureWindow::find(window))
        capture->reportStatus(id, text);
}

void reportError(HWND window, int id, const std::string& text)
{
    if (const auto capture = CaptureWindow::find(window))
        capture->reportError(id, text);
}

void setMessageObserver(MessageObserver observer)
{
    CaptureWindow::setObserver(std::move(observer));
}

} // namespace avicap
