// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/DriverList.h"

#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/avicap/drivers/v4l2/V4l2Enumerate.h"
#include "platform/win/services/EventLog.h"

#include <algorithm>
#include <tuple>

namespace avicap {

namespace {

// One for the program's life, so a connected test pattern survives every rescan.
const std::shared_ptr<CaptureDriver>& testPattern()
{
    static const std::shared_ptr<CaptureDriver> driver = std::make_shared<TestPatternDriver>();
    return driver;
}

bool sameCamera(const NetworkCamera& a, const NetworkCamera& b)
{
    // Every field counts, so a camera with a new password or transport gets a new driver instead
    // of one still working with the old settings.
    return std::tie(a.name, a.url, a.user, a.password, a.transport, a.snapshot,
                    a.acceptSelfSigned) ==
           std::tie(b.name, b.url, b.user, b.password, b.transport, b.snapshot, b.acceptSelfSigned);
}

DriverList::Sources systemSources()
{
    return {[](const std::vector<std::shared_ptr<CaptureDriver>>& previous) {
                return enumerateV4l2Drivers(previous);
            },
            [](const NetworkCamera& camera) { return makeNetworkDriver(camera); }};
}

} // namespace

DriverList::DriverList() : m_sources(systemSources())
{
    // Index 0 is a real entry of m_network, so "no camera" has to be written as -1 from the start.
    m_networkAt.fill(-1);
}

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
    // Setters only clear m_scanned, and the next question about the list pays for the scan.
    // Drivers installed by a test are never scanned over.
    if (!m_scanned && !m_testSlots)
        rescan();
}

std::shared_ptr<CaptureDriver> DriverList::networkDriver(const NetworkCamera& camera)
{
    // During rescan() m_network still holds the previous scan's drivers, which is how a connected
    // one is found again and kept.
    for (const NetworkSlot& slot : m_network)
        if (sameCamera(slot.camera, camera))
            return slot.driver;
    return m_sources.network(camera);
}

void DriverList::rescan()
{
    if (m_testSlots)
        return;
    // The drivers listed so far go to the local source, so that it can hand back the objects of
    // devices still present. The test pattern is added separately below.
    std::vector<std::shared_ptr<CaptureDriver>> previous;
    for (const auto& slot : m_slots)
        if (slot && slot != testPattern())
            previous.push_back(slot);

    std::vector<std::shared_ptr<CaptureDriver>> cameras = m_sources.local(previous);
    // The test pattern always keeps a slot, so the program records something on any machine.
    if (cameras.size() > MaxDrivers - 1)
        cameras.resize(MaxDrivers - 1);

    // The network cameras follow, as many as there is room for; a driver made before for the
    // same camera is kept, so that a connected one goes on.
    std::vector<NetworkSlot> network;
    // Run cameras stand first and so win the places when room is short. With 7 local devices, 2
    // network cameras fit (7 + 2 = MaxDrivers - 1) and the others become unlisted.
    std::vector<NetworkCamera> wanted = m_run;
    wanted.insert(wanted.end(), m_stored.begin(), m_stored.end());
    std::vector<std::string> unlisted;
    for (const NetworkCamera& camera : wanted) {
        if (cameras.size() + network.size() < MaxDrivers - 1)
            network.push_back({camera, networkDriver(camera)});
        else
            unlisted.push_back(camera.name);
    }
    // Warned only when the names differ from the last scan's, so that repeated scans do not fill
    // the log.
    if (unlisted != m_unlisted)
        for (const std::string& name : unlisted)
            qCWarning(lcCamera).noquote()
                << "Network camera \"" + QString::fromStdString(name) +
                       "\" is not listed: the driver list has ten places, the local devices "
                       "come first and the test pattern keeps the last";
    m_unlisted = std::move(unlisted);

    // With 2 local devices and 1 network camera, slots 0 and 1 are local, slot 2 is the camera
    // with m_networkAt[2] = 0, slot 3 is the test pattern and the rest stay empty.
    m_slots = {};
    m_networkAt.fill(-1);
    std::copy(cameras.begin(), cameras.end(), m_slots.begin());
    for (std::size_t i = 0; i < network.size(); ++i) {
        m_slots[cameras.size() + i] = network[i].driver;
        m_networkAt[cameras.size() + i] = static_cast<int>(i);
    }
    m_slots[cameras.size() + network.size()] = testPattern();
    // Replaced only now, because networkDriver() searched the old list above. Drivers of cameras
    // no longer wanted are let go here.
    m_network = std::move(network);
    m_scanned = true;
}

void DriverList::setNetworkCameras(std::vector<NetworkCamera> stored)
{
    m_stored = std::move(stored);
    m_scanned = false;
}

int DriverList::addRunCamera(NetworkCamera camera)
{
    // The URL of a stored camera, given without credentials, is that camera with its own.
    if (camera.user.empty() && camera.password.empty())
        for (int index = 0; index < MaxDrivers; ++index)
            if (const NetworkCamera* listed = networkCamera(index);
                listed != nullptr && listed->url == camera.url)
                return index;
    // Kept in m_run, so later scans list it as well. Standing before the stored cameras, it can
    // push the last of them out of the list.
    m_run.push_back(std::move(camera));
    rescan();
    for (int index = 0; index < MaxDrivers; ++index)
        if (const NetworkCamera* listed = networkCamera(index);
            listed != nullptr && sameCamera(*listed, m_run.back()))
            return index;
    // No place was found: the camera is taken out again, and the second scan rebuilds the slots
    // and m_unlisted without it.
    m_run.pop_back();
    rescan();
    return -1;
}

const NetworkCamera* DriverList::networkCamera(int index)
{
    if (index < 0 || index >= MaxDrivers || m_testSlots)
        return nullptr;
    scanIfNeeded();
    const int at = m_networkAt[static_cast<std::size_t>(index)];
    // The pointer leads into m_network, so it must not be kept across the next scan or reset.
    return at < 0 ? nullptr : &m_network[static_cast<std::size_t>(at)].camera;
}

void DriverList::installForTest(std::array<std::shared_ptr<CaptureDriver>, MaxDrivers> drivers)
{
    m_testSlots = true;
    m_slots = std::move(drivers);
}

void DriverList::installSourcesForTest(Sources sources)
{
    m_testSlots = false;
    m_sources = std::move(sources);
    // Emptied together with m_network, so that the next scan offers the new sources no old driver
    // as a previous one and makes the network drivers anew.
    m_slots = {};
    m_network.clear();
    m_scanned = false;
}

void DriverList::restoreSystemDrivers()
{
    m_sources = systemSources();
    m_testSlots = false;
    m_slots = {};
    m_network.clear();
    // installSourcesForTest() keeps the stored and run cameras; going back to the system's drivers
    // forgets both.
    m_stored.clear();
    m_run.clear();
    m_unlisted.clear();
    m_networkAt.fill(-1);
    m_scanned = false;
}
} // namespace avicap
