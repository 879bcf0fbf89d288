// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/avicap/window/CaptureServiceFixture.h"

#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/window/CaptureService.h"
#include "platform/win/Window.h"
#include "platform/win/services/IoWorker.h"

#include <QCoreApplication>

namespace avicap {

// Sets up a capture window under a parent window and records what the service sends back. The
// callbacks are plain functions with no pointer to the fixture, so they reach it through
// s_current, set from construction to destruction; this allows one live fixture at a time. Tests
// install drivers, make the window, then talk to it by messages, and read the outcome from the
// logged vectors.
CaptureServiceFixture* CaptureServiceFixture::s_current = nullptr;

CaptureServiceFixture::CaptureServiceFixture()
{
    s_current = this;
    parentWidget.resize(800, 600);
    parent = win::createWindow(&DefWindowProcA, nullptr, &parentWidget, 0, false);
    // Logs a message together with its result, without its parameters. The lambda holds this, so
    // the destructor has to remove it.
    setMessageObserver([this](HWND w, UINT message, WPARAM, LPARAM, LRESULT result) {
        messages.push_back({w, message, result});
    });
    // An empty map leaves every slot null, so a test starts with no driver until it installs its
    // own.
    install({});
}

CaptureServiceFixture::~CaptureServiceFixture()
{
    // The capture window goes before its parent, while the observer and s_current are still set,
    // so callbacks made during the teardown still find a live fixture.
    if (window != nullptr)
        DestroyWindow(window);
    DestroyWindow(parent);
    // A closed recording's folder sync may still be queued: it runs while the folder is there,
    // not in the next test.
    win::IoWorker::instance().drain();
    setMessageObserver(nullptr);
    DriverList::instance().restoreSystemDrivers();
    // Widgets given up by destroyed windows go with deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    s_current = nullptr;
}

// Each call replaces the whole list: slots missing from drivers become null. An index outside 0 to
// MaxDrivers - 1 makes at() throw, a negative one too, since it turns into a huge size_t.
void CaptureServiceFixture::install(const std::map<int, std::shared_ptr<CaptureDriver>>& drivers)
{
    std::array<std::shared_ptr<CaptureDriver>, MaxDrivers> chosen{};
    for (const auto& [index, driver] : drivers)
        chosen.at(static_cast<std::size_t>(index)) = driver;
    DriverList::instance().installForTest(chosen);
}

HWND CaptureServiceFixture::createWindow(int width, int height)
{
    window =
        createCaptureWindow("capture", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parent, 5001);
    // The callbacks can be set only once the window exists, so nothing reported through them
    // during its creation is logged.
    if (window != nullptr) {
        send(msg::SetCallbackStatus, 0, reinterpret_cast<LPARAM>(&onStatus));
        send(msg::SetCallbackError, 0, reinterpret_cast<LPARAM>(&onError));
        send(msg::SetCallbackFrame, 0, reinterpret_cast<LPARAM>(&onFrame));
        send(msg::SetCallbackVideoStream, 0, reinterpret_cast<LPARAM>(&onVideoStream));
    }
    return window;
}

LRESULT CaptureServiceFixture::send(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(window, message, wParam, lParam);
}

// The text is passed as a bare pointer, valid for as long as the caller's string; SendMessageA
// returns after the message is handled.
LRESULT CaptureServiceFixture::sendText(UINT message, const std::string& text)
{
    return send(message, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The record's size travels in wParam and its address in lParam, as in the two setup calls below.
// A zero result marks the test as failed but lets it go on.
StatusRecord CaptureServiceFixture::status()
{
    StatusRecord record{};
    EXPECT_NE(send(msg::GetStatus, sizeof record, reinterpret_cast<LPARAM>(&record)), 0);
    return record;
}

CaptureParmsRecord CaptureServiceFixture::sequenceSetup()
{
    CaptureParmsRecord record{};
    send(msg::GetSequenceSetup, sizeof record, reinterpret_cast<LPARAM>(&record));
    return record;
}

void CaptureServiceFixture::setSequenceSetup(const CaptureParmsRecord& parms)
{
    send(msg::SetSequenceSetup, sizeof parms, reinterpret_cast<LPARAM>(&parms));
}

QWidget* CaptureServiceFixture::captureWidget() const
{
    return win::widgetOf(window);
}

// A null text is logged as an empty string, since building a std::string from null is undefined.
LRESULT CaptureServiceFixture::onStatus(HWND, int id, const char* text)
{
    if (s_current != nullptr)
        s_current->statuses.push_back({id, text != nullptr ? text : ""});
    return 1;
}

LRESULT CaptureServiceFixture::onError(HWND, int id, const char* text)
{
    if (s_current != nullptr)
        s_current->errors.push_back({id, text != nullptr ? text : ""});
    return 1;
}

// A zero lParam takes the callback away; frames logged so far stay in the vector.
void CaptureServiceFixture::takeFrames(bool take)
{
    send(msg::SetCallbackFrame, 0, take ? reinterpret_cast<LPARAM>(&onFrame) : 0);
}

// Copies the byte count and flags out of the header and keeps no pointer to it or to the picture.
LRESULT CaptureServiceFixture::onFrame(HWND, VideoHeaderRecord* header)
{
    if (s_current != nullptr)
        s_current->frames.push_back({header->dwBytesUsed, header->dwFlags});
    return 1;
}

LRESULT CaptureServiceFixture::onVideoStream(HWND, VideoHeaderRecord* header)
{
    if (s_current != nullptr)
        s_current->videoStream.push_back({header->dwBytesUsed, header->dwFlags});
    return 1;
}

} // namespace avicap
