// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window on simulated time, scripted dialogs, scripted drivers and places of its own:
// the recording station with no camera, clock, display or person.

#include "platform/avicap/drivers/DriverList.h"
#include "station/mainwnd.h"
#include "support/avicap/drivers/ScriptedDriver.h"
#include "support/vcl/ScopedPlaces.h"
#include "support/vcl/ScriptedDialogs.h"
#include "support/vcl/SimulatedClock.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class StationTest : public ::testing::Test
{
protected:
    StationTest();
    ~StationTest() override;

    // Scripted drivers at the given indexes (index, name); the default is one at index 0.
    void installDrivers(std::initializer_list<std::pair<int, std::string>> drivers);
    avicap::ScriptedDriver& driver(int index = 0);
    // The built-in test pattern alone, at index 0: the capture service records real files.
    void installTestPattern();

    // Starts the clock at local (in the time zone tz) and creates the main window as the program
    // does, FormCreate included; the recording folder is video() unless the test sets another.
    TMainForm& createForm(const std::string& local = "2024-03-05 07:45:10",
                          const std::string& tz = "UTC");
    TMainForm& form() { return *m_form; }
    void destroyForm();

    SimulatedClock& clock() { return *m_clock; }
    void advance(std::chrono::milliseconds duration); // and waits for the I/O worker

    // As the user does it, through the widgets: a disabled button takes no click.
    static void click(vcl::TButton* button);
    void doubleClickPicture();

    // The recording folder, with a trailing "/".
    std::string video() const { return places.root() / "video/"; }

    // What the boxes of the application's top-level handler said.
    std::vector<std::string> errorBoxes() const;

    // The frames a player reads from a recording; -1 (and a test failure) when it cannot open it.
    static int readableFrames(const std::string& path);

    // The capture file names the driver was given, in order.
    std::vector<std::string> captureFiles(int index = 0);

    ScopedPlaces places;
    ScriptedDialogs dialogs;

private:
    std::optional<SimulatedClock> m_clock;
    std::array<std::shared_ptr<avicap::ScriptedDriver>, avicap::MaxDrivers> m_drivers{};
    TMainForm* m_form = nullptr;
};

} // namespace testing_support
