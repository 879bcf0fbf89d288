// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/window/CaptureService.h"

#include "platform/avicap/dialogs/NetworkCamerasDialog.h"
#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/picture/LibavLog.h"
#include "platform/avicap/settings/NetworkCameraStore.h"
#include "platform/avicap/window/CaptureWindow.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace avicap {

// Title, style and geometry go on unchanged to CaptureWindow::create, whose null handle for a
// parent without a widget is returned as it is.
HWND createCaptureWindow(const std::string& title, DWORD style, int x, int y, int width, int height,
                         HWND parent, int id)
{
    // Every use of libav follows a capture window: its libraries log into ours from here on.
    routeLibavLog();
    return CaptureWindow::create(title, style, x, y, width, height, parent, id);
}

void lookForDrivers()
{
    // The stored cameras are handed over before the rescan, so that it works from the store as it
    // is now.
    DriverList& drivers = DriverList::instance();
    drivers.setNetworkCameras(NetworkCameraStore::load());
    drivers.rescan();
}

// Checks twice: first the URL alone, then the whole camera once it has a name made from that URL.
Expected<int> addRunCamera(const std::string& url)
{
    NetworkCamera given;
    given.url = url;
    NetworkCamera camera = NetworkCameraStore::withCredentialsBeside(std::move(given));
    if (const std::string wrong = NetworkCameraStore::urlProblem(camera); !wrong.empty())
        return Expected<int>::failure(wrong);
    camera.name = shownUrl(camera);
    // As every driver's name; a cut never splits a UTF-8 character.
    std::size_t length = std::min<std::size_t>(camera.name.size(), NetworkCameraStore::NameLimit);
    // Steps back while the first byte cut off is a continuation byte (10xxxxxx). If the limit
    // falls inside "é" (C3 A9), A9 & C0 is 80, so length drops by one; C3 stops the loop and the
    // character goes whole. A name within the limit never enters the loop.
    while (length < camera.name.size() && length > 0 &&
           (static_cast<unsigned char>(camera.name[length]) & 0xC0) == 0x80)
        --length;
    camera.name.resize(length);
    if (const std::string wrong = NetworkCameraStore::problem(camera, {}); !wrong.empty())
        return Expected<int>::failure(wrong);
    // The camera's place depends on what else is listed, so a list not yet scanned is filled
    // first.
    if (!DriverList::instance().scanned())
        lookForDrivers();
    const int index = DriverList::instance().addRunCamera(camera);
    if (index < 0)
        return Expected<int>::failure("The driver list has no place left for " + shownUrl(camera) +
                                      ": ten drivers at most, the local devices first, "
                                      "the test pattern last");
    return index;
}

std::string shownNetworkCameraUrl(int index)
{
    const NetworkCamera* camera = DriverList::instance().networkCamera(index);
    return camera != nullptr ? shownUrl(*camera) : std::string();
}

std::string editNetworkCameras(HWND parent)
{
    DriverList& drivers = DriverList::instance();
    std::vector<std::string> local;
    // Local means listed, not built in and not a network camera.
    for (int index = 0; index < MaxDrivers; ++index)
        if (const auto driver = drivers.driver(index);
            driver && !driver->describe().builtIn && drivers.networkCamera(index) == nullptr)
            local.push_back(driver->describe().name);
    NetworkCamerasDialog dialog(NetworkCameraStore::load(), drivers.unlisted(), local,
                                win::widgetOf(parent));
    const std::string changed = dialog.run();
    // Done even when changed is empty: removing a camera leaves it empty too.
    lookForDrivers();
    return changed;
}

void reportStatus(HWND window, int id, const std::string& text)
{
    // The shared pointer keeps the window alive while its callback runs. A handle of no capture
    // window is passed over silently.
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
