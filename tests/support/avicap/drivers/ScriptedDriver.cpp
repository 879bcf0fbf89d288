// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/avicap/drivers/ScriptedDriver.h"

#include "platform/avicap/drivers/DriverList.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace avicap {

namespace {

template <typename Record> void fill(LPARAM lParam, WPARAM wParam, const Record& record)
{
    // wParam is the size of the caller's buffer. A short buffer gets only the start of the record,
    // a longer one keeps its tail, and a null pointer is left alone.
    if (lParam != 0)
        std::memcpy(reinterpret_cast<void*>(lParam), &record,
                    std::min<std::size_t>(wParam, sizeof(Record)));
}

// A capture window with the scripted drivers' procedure in front of its own.
struct WatchedWindow
{
    // The procedure that was in place before; it gets whatever the driver leaves unanswered.
    WNDPROC previous = nullptr;
    // Weak, so that this table does not keep a driver alive. Once the driver is gone, lock() gives
    // null and the window answers for itself.
    std::weak_ptr<ScriptedDriver> connected;
};

std::map<HWND, WatchedWindow>& watched()
{
    static std::map<HWND, WatchedWindow> windows;
    return windows;
}

MessageObserver& watchObserver()
{
    static MessageObserver observer;
    return observer;
}

} // namespace

void ScriptedDriver::watchCaptureWindows(MessageObserver observer)
{
    watchObserver() = std::move(observer);
    setMessageObserver([](HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT result) {
        // A window must be hooked only once: a second time, previous would be windowProc itself
        // and the call would never end. WM_DESTROY is left out because windowProc drops the entry
        // before passing that message on, and hooking here would add it again.
        if (message != WM_DESTROY && watched().count(window) == 0) {
            WatchedWindow& entry = watched()[window];
            entry.previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ScriptedDriver::windowProc)));
        }
        // Only messages the window's own procedure handled arrive this way; windowProc reports
        // those a driver answered.
        if (watchObserver())
            watchObserver()(window, message, wParam, lParam, result);
    });
}

void ScriptedDriver::unwatchCaptureWindows()
{
    setMessageObserver(nullptr);
    watchObserver() = nullptr;
    // A window that still has windowProc in front finds no entry after this and falls back to
    // DefWindowProcA, so destroy the capture windows first.
    watched().clear();
}

LRESULT ScriptedDriver::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto entry = watched().find(window);
    if (entry == watched().end())
        return DefWindowProcA(window, message, wParam, lParam);
    // Copied now, because the entry is erased before this is called for WM_DESTROY.
    const WNDPROC previous = entry->second.previous;
    std::shared_ptr<ScriptedDriver> driver;
    if (message == WM_CAP_DRIVER_CONNECT) {
        // The window lets go of its driver before it asks the next one.
        entry->second.connected.reset();
        // A driver of another kind casts to null, and the connect request then goes to the
        // window's own procedure.
        driver = std::dynamic_pointer_cast<ScriptedDriver>(
            DriverList::instance().driver(static_cast<int>(wParam)));
    } else {
        driver = entry->second.connected.lock();
    }
    std::optional<LRESULT> answered;
    if (driver)
        answered = driver->answer(window, message, wParam, lParam);
    // Only a non-zero answer ties the driver to the window. After a refusal the window has no
    // scripted driver, as the former one was let go above.
    if (message == WM_CAP_DRIVER_CONNECT && answered && *answered != 0)
        watched()[window].connected = driver;
    // The driver has recorded the message by now; the window still gets it below, since answer()
    // leaves disconnecting to it.
    if (message == WM_CAP_DRIVER_DISCONNECT)
        watched()[window].connected.reset();
    if (message == WM_DESTROY) {
        // Whatever the driver says, the window goes.
        watched().erase(window);
        const LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
        // WM_DESTROY lies below WM_CAP_START, so a driver only records it and the window's own
        // result is returned.
        return answered.value_or(result);
    }
    if (!answered)
        return CallWindowProcA(previous, window, message, wParam, lParam);
    // An answered message never reaches the window's procedure, so the observer has to be told
    // here.
    if (watchObserver())
        watchObserver()(window, message, wParam, lParam, *answered);
    return *answered;
}

ScriptedDriver::ScriptedDriver(std::string name, std::string version)
    : m_description{std::move(name), std::move(version)}
{
    status.uiImageWidth = 320;
    status.uiImageHeight = 240;
    // A recognisable pattern, so that fields left alone can be told from fields written.
    auto* bytes = reinterpret_cast<std::uint8_t*>(&sequenceSetup);
    // The bytes count up from 0xA0: index 0 holds 0xA0, index 1 holds 0xA1, and index 95 holds
    // 0xFF, after which the cast wraps to 0.
    for (std::size_t i = 0; i < sizeof(sequenceSetup); ++i)
        bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
}

void ScriptedDriver::answerDialogs(LRESULT result)
{
    respond(WM_CAP_DLG_VIDEOFORMAT, result);
    respond(WM_CAP_DLG_VIDEOSOURCE, result);
    respond(WM_CAP_DLG_VIDEOCOMPRESSION, result);
}

std::vector<ScriptedDriver::Message> ScriptedDriver::messagesOf(UINT message) const
{
    std::vector<Message> found;
    std::copy_if(m_messages.begin(), m_messages.end(), std::back_inserter(found),
                 [message](const Message& m) { return m.message == message; });
    return found;
}

int ScriptedDriver::count(UINT message) const
{
    return static_cast<int>(
        std::count_if(m_messages.begin(), m_messages.end(),
                      [message](const Message& m) { return m.message == message; }));
}

Result ScriptedDriver::connect()
{
    // The same script entry governs this call and the connect message in answer(), so
    // failConnect() refuses both ways of connecting.
    const auto refused = m_results.find(WM_CAP_DRIVER_CONNECT);
    if (refused != m_results.end() && refused->second == 0)
        return Result::failure("refused by the test");
    m_connected = true;
    return Result::success();
}

DriverCaps ScriptedDriver::capabilities() const
{
    return DriverCaps{caps.fHasOverlay != 0, caps.fHasDlgVideoFormat != 0,
                      caps.fHasDlgVideoSource != 0};
}

VideoFormat ScriptedDriver::format() const
{
    // The size is read from the status record, so format(), newestFrame() and WM_CAP_GET_STATUS
    // agree, also after a test edits status.
    return VideoFormat{0x56595559 /* YUYV */,
                       static_cast<int>(status.uiImageWidth),
                       static_cast<int>(status.uiImageHeight),
                       "YUYV 4:2:2",
                       {}};
}

Result ScriptedDriver::setFormat(const VideoFormat& format)
{
    // Any size is taken without a check against formats().
    status.uiImageWidth = static_cast<UINT>(format.width);
    status.uiImageHeight = static_cast<UINT>(format.height);
    return Result::success();
}

Expected<std::shared_ptr<const Frame>> ScriptedDriver::newestFrame()
{
    if (!m_connected)
        return Result::failure("not connected");
    auto frame = std::make_shared<Frame>();
    frame->width = static_cast<int>(status.uiImageWidth);
    frame->height = static_cast<int>(status.uiImageHeight);
    frame->pixelFormat = AV_PIX_FMT_GRAY8;
    // One byte per pixel, all mid-grey, with no row padding.
    frame->data.assign(static_cast<std::size_t>(frame->width) * frame->height, 0x80);
    return frame;
}

bool ScriptedDriver::keptByWindow(UINT message)
{
    // The callback range includes both ends and relies on the message numbers being consecutive.
    // Connecting is not among these messages, so the driver answers it.
    return message < WM_CAP_START ||
           (message >= WM_CAP_SET_CALLBACK_ERRORA && message <= WM_CAP_SET_USER_DATA) ||
           message == WM_CAP_DRIVER_DISCONNECT;
}

std::size_t ScriptedDriver::recordSize(UINT message)
{
    switch (message) {
    case WM_CAP_DRIVER_GET_CAPS:
        return sizeof(CAPDRIVERCAPS);
    case WM_CAP_GET_STATUS:
        return sizeof(CAPSTATUS);
    case WM_CAP_GET_SEQUENCE_SETUP:
    // Setting the parameters is only recorded: sequenceSetup keeps what the test put there.
    case WM_CAP_SET_SEQUENCE_SETUP:
        return sizeof(CAPTUREPARMS);
    default:
        return 0;
    }
}

std::optional<LRESULT> ScriptedDriver::answer(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam)
{
    Message recorded{window, message, wParam, lParam, {}, {}};
    // Reads no more than the caller says it has: a wParam of 10 records 10 bytes of a status. This
    // happens before any filling, so for a get request the record shows what the buffer held
    // beforehand.
    if (const std::size_t size = std::min<std::size_t>(recordSize(message), wParam);
        size != 0 && lParam != 0) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(lParam);
        recorded.record.assign(bytes, bytes + size);
    }
    // Copied, since the caller's text need not outlive the message.
    if (message == WM_CAP_FILE_SET_CAPTURE_FILEA && lParam != 0)
        recorded.text = reinterpret_cast<const char*>(lParam);
    m_messages.push_back(recorded);
    // The hook gets the local copy, so it may clear the messages or cause new ones. It runs before
    // the script is looked up, so it can still call respond() for this very message.
    if (onMessage)
        onMessage(recorded);

    // Returning before m_results is read means that respond() has no effect on these messages.
    if (keptByWindow(message))
        return std::nullopt;

    switch (message) {
    case WM_CAP_SET_PREVIEW:
        status.fLiveWindow = wParam != 0;
        break;
    case WM_CAP_SET_OVERLAY:
        status.fOverlayWindow = wParam != 0;
        break;
    default:
        break;
    }
    const auto scripted = m_results.find(message);
    // A message nobody scripted succeeds with 1.
    const LRESULT result = scripted != m_results.end() ? scripted->second : 1;
    // A message scripted to fail leaves the caller's buffer untouched.
    if (result != 0) {
        switch (message) {
        case WM_CAP_DRIVER_CONNECT:
            m_connected = true;
            break;
        case WM_CAP_DRIVER_GET_CAPS:
            fill(lParam, wParam, caps);
            break;
        case WM_CAP_GET_STATUS:
            fill(lParam, wParam, status);
            break;
        case WM_CAP_GET_SEQUENCE_SETUP:
            fill(lParam, wParam, sequenceSetup);
            break;
        default:
            break;
        }
    }
    return result;
}

} // namespace avicap
