// SPDX-License-Identifier: GPL-2.0-or-later
#include "capture/vfw.h"

#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/window/CaptureProtocol.h"
#include "platform/avicap/window/CaptureService.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Copies text into a buffer of size bytes, cut to fit and null-terminated; a cut never splits
// a UTF-8 character.
void copyText(const std::string& text, char* buffer, int size)
{
    // A null buffer or a size of 0 or less means the caller does not want the text, and nothing is
    // written.
    if (buffer == nullptr || size <= 0)
        return;
    // One byte is kept for the terminator, so a buffer of 8 takes at most 7 bytes of text.
    std::size_t length = std::min(text.size(), static_cast<std::size_t>(size - 1));
    // The byte looked at is the first one dropped: if it continues a character, the cut moves back
    // to that character's start. "é" is the bytes C3 A9, so a buffer of 2 first allows length 1,
    // finds A9 there, and ends up with an empty string.
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

} // namespace

HWND capCreateCaptureWindowA(const char* title, DWORD style, int x, int y, int width, int height,
                             HWND parent, int id)
{
    return avicap::createCaptureWindow(title != nullptr ? title : "", style, x, y, width, height,
                                       parent, id);
}

BOOL capGetDriverDescriptionA(WORD index, char* name, int nameSize, char* version, int versionSize)
{
    if (index >= avicap::MaxDrivers)
        return FALSE;
    avicap::DriverList& drivers = avicap::DriverList::instance();
    // Every listing starts at 0: a camera plugged in since is found there.
    if (index == 0 || !drivers.scanned())
        avicap::lookForDrivers();
    // The shared pointer keeps the driver alive while it is described.
    const std::shared_ptr<avicap::CaptureDriver> driver = drivers.driver(index);
    if (!driver)
        return FALSE;
    const avicap::DriverDescription description = driver->describe();
    copyText(description.name, name, nameSize);
    copyText(description.version, version, versionSize);
    return TRUE;
}

int capAddNetworkCameraA(const char* url, char* error, int errorSize)
{
    const avicap::Expected<int> index = avicap::addRunCamera(url != nullptr ? url : "");
    // On failure the reason goes to the caller's buffer, and -1 cannot be mistaken for a driver
    // index.
    if (!index) {
        copyText(index.error(), error, errorSize);
        return -1;
    }
    // Success empties the buffer, so no text of an earlier call is left in it.
    copyText("", error, errorSize);
    return *index;
}

BOOL capGetNetworkCameraUrlA(WORD index, char* url, int urlSize)
{
    // An empty text stands for "no network camera here": it clears the buffer and gives FALSE.
    const std::string shown = avicap::shownNetworkCameraUrl(index);
    copyText(shown, url, urlSize);
    return shown.empty() ? FALSE : TRUE;
}

BOOL capNetworkCamerasDialogA(HWND parent, char* name, int nameSize)
{
    const std::string changed = avicap::editNetworkCameras(parent);
    copyText(changed, name, nameSize);
    return changed.empty() ? FALSE : TRUE;
}
