// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/DriverList.h"

#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/avicap/drivers/v4l2/V4l2Enumerate.h"

#include <algorithm>
#include <vector>

namespace avicap {

namespace {

// One for the program's life, so a connected test pattern survives every rescan.
const std::shared_ptr<CaptureDriver>& testPattern()
{
    static const std::shared_ptr<CaptureDriver> driver = std::make_shared<TestPatternDriver>();
    return driver;
}

} // namespace

DriverList& DriverList::instance()
{
    static DriverList list;
    return list;
}

std::shared_ptr<CaptureDriver> DriverList::driver(int index)
{
    if (index < 0 || index >= MaxDrivers)
        return nullptr;
    scanIfNeeded();
    return m_slots[static_cast<std::size_t>(index)];
}

bool DriverList::holdsCamera()
{
    scanIfNeeded();
    return std::any_of(m_slots.begin(), m_slots.end(),
                       [](const auto& slot) { return slot && !slot->describe().builtIn; });
}

void DriverList::scanIfNeeded()
{
    if (!m_scanned && !m_testSlots)
        rescan();
}

void DriverList::rescan()
{
    if (m_testSlots)
        return;
    std::vector<std::shared_ptr<CaptureDriver>> previous;
    for (const auto& slot : m_slots)
        if (slot && slot != testPattern())
            previous.push_back(slot);

    std::vector<std::shared_ptr<CaptureDriver>> cameras = enumerateV4l2Drivers(previous);
    // The test pattern always keeps a slot, so the program records something on any machine.
    if (cameras.size() > MaxDrivers - 1)
        cameras.resize(MaxDrivers - 1);

    m_slots = {};
    std::copy(cameras.begin(), cameras.end(), m_slots.begin());
    m_slots[cameras.size()] = testPattern();
    m_scanned = true;
}

void DriverList::installForTest(std::array<std::shared_ptr<CaptureDriver>, MaxDrivers> slots)
{
    m_testSlots = true;
    m_slots = std::move(slots);
}

void DriverList::restoreSystemDrivers()
{
    if (!m_testSlots)
        return;
    m_testSlots = false;
    m_slots = {};
    m_scanned = false;
}

} // namespace avicap
