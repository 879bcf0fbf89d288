// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Fake cameras at chosen device nodes, found as the service finds real ones and installed into
// the driver list before the test pattern for the life of the rig; and the event-loop and clock
// helpers that frames, unplugs and reopenings need.

#include "platform/avicap/drivers/CaptureDriver.h"
#include "support/avicap/drivers/v4l2/FakeV4l2Device.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class CameraRig
{
public:
    using Nodes = std::map<std::string, std::shared_ptr<FakeV4l2Device>>;

    // Every node is probed (metadata and other nodes are left out, as they are on a real
    // system); the cameras take indexes 0, 1... in device-number order, the test pattern next.
    explicit CameraRig(Nodes nodes);
    ~CameraRig();
    CameraRig(const CameraRig&) = delete;
    CameraRig& operator=(const CameraRig&) = delete;

    // The drivers as installed, the test pattern last.
    const std::vector<std::shared_ptr<avicap::CaptureDriver>>& drivers() const { return m_drivers; }

    // Sends picture from camera and runs the event loop until its driver has taken it.
    static bool deliver(FakeV4l2Device& camera, const std::vector<std::uint8_t>& picture);

    // Runs the event loop, without waiting, until condition holds (at most MaxRounds rounds).
    static bool runUntil(const std::function<bool()>& condition);
    // Runs what is due now, a few rounds, so that a descriptor that stays ready would show.
    static void runPending();
    static constexpr int MaxRounds = 1000;
    static constexpr int PendingRounds = 20;

    // Moves the simulated clock on in small steps until the camera streams again (its driver
    // reopened it), at most limit.
    static bool advanceUntilStreaming(const FakeV4l2Device& camera,
                                      std::chrono::milliseconds limit);

private:
    Nodes m_nodes;
    std::vector<std::shared_ptr<avicap::CaptureDriver>> m_drivers;
};

} // namespace testing_support
