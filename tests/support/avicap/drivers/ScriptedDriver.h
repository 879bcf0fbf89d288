// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A capture driver for tests: it records every capture message it is offered, with wParam,
// lParam and the bytes of the record or the text that lParam points to, and answers as the test
// scripted it. The messages the capture window keeps to itself (callbacks, user data,
// disconnecting) are recorded and left to the window. It is offered the messages by a window
// procedure put in front of each capture window's with SetWindowLongPtrA(GWL_WNDPROC), as
// TVideoCap puts its own, from the first message the window gets; from connecting to it on.

#include "capture/vfw.h"
#include "platform/avicap/drivers/CaptureDriver.h"
#include "platform/avicap/window/CaptureService.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace avicap {

class ScriptedDriver : public CaptureDriver
{
public:
    struct Message
    {
        HWND window = nullptr;
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        std::vector<std::uint8_t> record; // the bytes lParam pointed to, as the driver got them
        std::string text;                 // the null-terminated text of a file name message
    };

    explicit ScriptedDriver(std::string name, std::string version = "1.0");

    // Answers message with result from now on (0 makes it fail).
    void respond(UINT message, LRESULT result) { m_results[message] = result; }
    // The connect request is refused.
    void failConnect() { respond(WM_CAP_DRIVER_CONNECT, 0); }
    // The three dialogs return result (non-zero: confirmed).
    void answerDialogs(LRESULT result);

    // What the record requests fill in. The status tracks preview and overlay as they are set.
    CAPDRIVERCAPS caps{};
    CAPSTATUS status{};
    CAPTUREPARMS sequenceSetup{};

    // Runs before the answer is given, e.g. to change the status while a dialog is up.
    std::function<void(const Message&)> onMessage;

    const std::vector<Message>& messages() const { return m_messages; }
    std::vector<Message> messagesOf(UINT message) const;
    int count(UINT message) const;
    void clearMessages() { m_messages.clear(); }

    // CaptureDriver
    DriverDescription describe() const override { return m_description; }
    Result connect() override;
    void disconnect() override { m_connected = false; }
    bool connected() const override { return m_connected; }
    DriverCaps capabilities() const override;
    std::vector<VideoFormat> formats() const override { return {format()}; }
    VideoFormat format() const override;
    Result setFormat(const VideoFormat& format) override;
    Expected<std::shared_ptr<const Frame>> newestFrame() override;

    // The answer to message, or nullopt for the window to give.
    std::optional<LRESULT> answer(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Puts the scripted drivers' window procedure in front of every capture window made from
    // now on; observer sees every message with its result, whoever answered it. Until
    // unwatchCaptureWindows().
    static void watchCaptureWindows(MessageObserver observer);
    static void unwatchCaptureWindows();

private:
    static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    static bool keptByWindow(UINT message);
    static std::size_t recordSize(UINT message);

    DriverDescription m_description;
    bool m_connected = false;
    std::map<UINT, LRESULT> m_results;
    std::vector<Message> m_messages;
};

} // namespace avicap
