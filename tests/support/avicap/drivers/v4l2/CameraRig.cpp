// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/avicap/drivers/v4l2/CameraRig.h"

#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/avicap/drivers/v4l2/V4l2Enumerate.h"
#include "platform/win/Clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace testing_support {

// Turns a map of fake nodes into installed capture drivers by running the V4L2 enumeration over
// them, then swaps the result into the global driver list until the destructor restores the system
// drivers. The static helpers push tests forward by hand: deliver() counts dequeue calls to learn
// that a frame was taken, runUntil() and runPending() pump Qt events, and advanceUntilStreaming()
// moves the simulated clock.
CameraRig::CameraRig(Nodes nodes) : m_nodes(std::move(nodes))
{
    std::vector<std::string> paths;
    for (const auto& [path, device] : m_nodes)
        paths.push_back(path);
    m_drivers = avicap::enumerateV4l2Drivers(FakeV4l2Device::factory(m_nodes), paths);
    m_drivers.push_back(std::make_shared<avicap::TestPatternDriver>());

    std::array<std::shared_ptr<avicap::CaptureDriver>, avicap::MaxDrivers> installed{};
    // Drivers beyond MaxDrivers stay in m_drivers but are not installed; as the test pattern is
    // last, it is the first to be left out.
    std::copy_n(m_drivers.begin(), std::min<std::size_t>(m_drivers.size(), installed.size()),
                installed.begin());
    avicap::DriverList::instance().installForTest(installed);
}

CameraRig::~CameraRig()
{
    avicap::DriverList::instance().restoreSystemDrivers();
}

bool CameraRig::deliver(FakeV4l2Device& camera, const std::vector<std::uint8_t>& picture)
{
    // The driver takes every finished buffer in one go, so one more dequeue means it has run.
    const int dequeues = camera.dequeueCalls();
    if (!camera.sendFrame(picture))
        return false;
    return runUntil([&] { return camera.dequeueCalls() > dequeues; });
}

bool CameraRig::runUntil(const std::function<bool()>& condition)
{
    // The fake cameras' descriptors are ready as soon as a frame is sent: no round waits.
    for (int round = 0; round < MaxRounds; ++round) {
        if (condition())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // The last round may have made the condition true after its check, so it is asked once more.
    return condition();
}

void CameraRig::runPending()
{
    for (int round = 0; round < PendingRounds; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool CameraRig::advanceUntilStreaming(const FakeV4l2Device& camera, std::chrono::milliseconds limit)
{
    constexpr std::chrono::milliseconds step{100};
    for (std::chrono::milliseconds waited{0}; waited <= limit && !camera.streaming();
         waited += step)
        win::Clock::advance(step);
    return camera.streaming();
}

} // namespace testing_support
