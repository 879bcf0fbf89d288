// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A fixture for the capture service's tests: its own places (so settings go into a temporary
// registry file), a parent window, drivers installed at chosen indexes, capture windows made
// through the service, and a log of every callback and every message with its result.

#include "platform/avicap/drivers/CaptureDriver.h"
#include "platform/avicap/window/CaptureProtocol.h"
#include "support/vcl/ScopedPlaces.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace avicap {

class CaptureServiceFixture : public testing::Test
{
protected:
    struct Report
    {
        int id = 0;
        std::string text;
    };
    struct FrameSeen
    {
        DWORD bytes = 0;
        DWORD flags = 0;
    };
    struct MessageSeen
    {
        HWND window = nullptr;
        UINT message = 0;
        LRESULT result = 0;
    };

    CaptureServiceFixture();
    ~CaptureServiceFixture() override;

    // Only these drivers exist, at these indexes, until the test ends.
    void install(const std::map<int, std::shared_ptr<CaptureDriver>>& drivers);

    // A capture window in the parent window, with every callback installed.
    HWND createWindow(int width = 320, int height = 240);
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT sendText(UINT message, const std::string& text);
    // Connects driver index of the window made by createWindow().
    LRESULT connect(int index) { return send(msg::DriverConnect, static_cast<WPARAM>(index)); }

    StatusRecord status();
    CaptureParmsRecord sequenceSetup();
    void setSequenceSetup(const CaptureParmsRecord& parms);
    QWidget* captureWidget() const;

    // The frame callback that fills frames, set again, or taken away.
    void takeFrames(bool take);
    std::string lastError() const { return errors.empty() ? std::string() : errors.back().text; }

    testing_support::ScopedPlaces places;
    QWidget parentWidget;
    HWND parent = nullptr;
    HWND window = nullptr;

    std::vector<Report> errors;
    std::vector<Report> statuses;
    std::vector<FrameSeen> frames;
    std::vector<FrameSeen> videoStream;
    std::vector<MessageSeen> messages;

private:
    static LRESULT onStatus(HWND window, int id, const char* text);
    static LRESULT onError(HWND window, int id, const char* text);
    static LRESULT onFrame(HWND window, VideoHeaderRecord* header);
    static LRESULT onVideoStream(HWND window, VideoHeaderRecord* header);
    static CaptureServiceFixture* s_current;
};

} // namespace avicap
