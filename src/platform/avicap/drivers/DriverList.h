// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The installed capture drivers, numbered 0 to 9: every V4L2 capture node in number order,
// then the test pattern. Tests install their own drivers at chosen indexes instead.

#include "platform/avicap/drivers/CaptureDriver.h"

#include <array>
#include <memory>

namespace avicap {

constexpr int MaxDrivers = 10;

class DriverList
{
public:
    static DriverList& instance();

    // The driver at index, or nullptr where there is none.
    std::shared_ptr<CaptureDriver> driver(int index);

    // Whether any driver but the built-in test pattern is installed.
    bool holdsCamera();

    // Looks at the devices again (a camera plugged in or out). Keeps the driver objects of
    // devices that are still there, so a connected driver survives.
    void rescan();

    // The seam: the given drivers replace the real drivers until restoreSystemDrivers().
    void installForTest(std::array<std::shared_ptr<CaptureDriver>, MaxDrivers> drivers);
    void restoreSystemDrivers();

private:
    DriverList() = default;
    void scanIfNeeded();

    std::array<std::shared_ptr<CaptureDriver>, MaxDrivers> m_slots{};
    bool m_scanned = false;
    bool m_testSlots = false;
};

} // namespace avicap
