// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The installed capture drivers, numbered 0 to 9: every V4L2 capture node in number order, then
// the network cameras (the run's, then the stored ones, each in its order), then the test
// pattern, which always keeps a place. Tests install their own drivers at chosen indexes instead.

#include "platform/avicap/drivers/CaptureDriver.h"
#include "platform/avicap/drivers/network/NetworkCamera.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    // devices and network cameras that are still there, so a connected driver survives.
    void rescan();
    // Whether the devices have been looked at since the start (or the seam's last change).
    bool scanned() const { return m_scanned; }

    // The stored network cameras, listed from the next look at the devices on.
    void setNetworkCameras(std::vector<NetworkCamera> stored);
    // A camera for this run only (the command line's), listed before the stored ones. Its
    // driver index, or -1 when the list has no place left for it.
    int addRunCamera(NetworkCamera camera);
    // The network camera at index, or nullptr where the driver is no network camera.
    const NetworkCamera* networkCamera(int index);
    // The names of the network cameras the last look found no place for.
    const std::vector<std::string>& unlisted() const { return m_unlisted; }

    // The seam: the given drivers replace the real drivers until restoreSystemDrivers().
    void installForTest(std::array<std::shared_ptr<CaptureDriver>, MaxDrivers> drivers);
    // The seam for the numbering itself: the local devices and the network drivers come from
    // these until restoreSystemDrivers(); the list is made as for the system's.
    struct Sources
    {
        std::function<std::vector<std::shared_ptr<CaptureDriver>>(
            const std::vector<std::shared_ptr<CaptureDriver>>& previous)>
            local;
        std::function<std::shared_ptr<CaptureDriver>(const NetworkCamera&)> network;
    };
    void installSourcesForTest(Sources sources);
    void restoreSystemDrivers();

private:
    DriverList();
    void scanIfNeeded();
    std::shared_ptr<CaptureDriver> networkDriver(const NetworkCamera& camera);

    struct NetworkSlot
    {
        NetworkCamera camera;
        std::shared_ptr<CaptureDriver> driver;
    };

    Sources m_sources;
    std::array<std::shared_ptr<CaptureDriver>, MaxDrivers> m_slots{};
    std::vector<NetworkCamera> m_stored;
    std::vector<NetworkCamera> m_run;
    std::vector<NetworkSlot> m_network;        // the drivers made, listed or not
    std::array<int, MaxDrivers> m_networkAt{}; // index into m_network, -1 for no camera
    std::vector<std::string> m_unlisted;
    bool m_scanned = false;
    bool m_testSlots = false;
};

} // namespace avicap
