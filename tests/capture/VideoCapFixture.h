// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A capture control on scripted drivers, with the log of every capture message its capture
// windows handled.

#include "capture/Videocap.h"
#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/window/CaptureService.h"
#include "support/avicap/drivers/ScriptedDriver.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Lets a test drive a TVideoCap against scripted drivers and then check which capture messages
// were sent, in what order and with what result. SetUp hooks the window watcher before it creates
// the control, so messages from the control's first use onward land in the log. Tests act on the
// control, then query the log, which keeps growing across installDrivers calls until a test clears
// it.
struct LoggedMessage
{
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    std::string text; // file name messages
};

class VideoCapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        avicap::ScriptedDriver::watchCaptureWindows(
            [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT result) {
                // Ordinary window messages lie below WM_CAP_START and would only clutter the log.
                if (message < WM_CAP_START)
                    return;
                if (message == WM_CAP_SET_USER_DATA)
                    m_captureWindow = window;
                LoggedMessage logged{window, message, wParam, lParam, result, {}};
                // The text is copied here, so a log entry does not depend on the sender's buffer
                // outliving the message.
                if (message == WM_CAP_FILE_SET_CAPTURE_FILEA && lParam != 0)
                    logged.text = reinterpret_cast<const char*>(lParam);
                log.push_back(std::move(logged));
            });
        installDrivers({{0, "Scripted Zero"}});
    }

    void TearDown() override
    {
        // The control goes first, while the watcher and the scripted drivers are still in place;
        // the watcher holds this fixture's pointer, so it must be removed before the fixture dies.
        cap.reset();
        avicap::ScriptedDriver::unwatchCaptureWindows();
        avicap::DriverList::instance().restoreSystemDrivers();
    }

    // Replaces the installed drivers with scripted ones at the given indexes.
    void installDrivers(std::initializer_list<std::pair<int, std::string>> drivers)
    {
        cap.reset();
        std::array<std::shared_ptr<avicap::CaptureDriver>, avicap::MaxDrivers> installed{};
        scripted.fill(nullptr);
        for (const auto& [index, name] : drivers) {
            // Each index must lie in 0 to MaxDrivers - 1, as the array access below is unchecked.
            // Index 2 gives "1.2" as the second argument.
            auto driver =
                std::make_shared<avicap::ScriptedDriver>(name, "1." + std::to_string(index));
            scripted[static_cast<std::size_t>(index)] = driver;
            installed[static_cast<std::size_t>(index)] = driver;
        }
        avicap::DriverList::instance().installForTest(installed);
        cap = std::make_unique<TVideoCap>(nullptr);
        cap->SetName("VideoCap1");
    }

    avicap::ScriptedDriver& driver(int index = 0)
    {
        // The index must be one passed to the latest installDrivers: an empty slot holds null, and
        // one out of range throws.
        return *scripted.at(static_cast<std::size_t>(index));
    }

    // The capture window of the newest opening.
    HWND captureWindow() const { return m_captureWindow; }

    std::vector<UINT> messageIds() const
    {
        std::vector<UINT> ids;
        for (const auto& m : log)
            ids.push_back(m.message);
        return ids;
    }
    std::vector<LoggedMessage> logOf(UINT message) const
    {
        std::vector<LoggedMessage> found;
        for (const auto& m : log)
            if (m.message == message)
                found.push_back(m);
        return found;
    }
    int countOf(UINT message) const { return static_cast<int>(logOf(message).size()); }

    // Counts OnStatus.
    int statusCount = 0;
    // The handler belongs to the current control, so call this again after installDrivers, which
    // makes a new one; statusCount carries on.
    void countStatus()
    {
        cap->SetOnStatus([this](vcl::TObject*) { ++statusCount; });
    }

    std::vector<LoggedMessage> log;
    std::array<std::shared_ptr<avicap::ScriptedDriver>, avicap::MaxDrivers> scripted{};
    std::unique_ptr<TVideoCap> cap;

private:
    HWND m_captureWindow = nullptr;
};
