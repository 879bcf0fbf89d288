// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The driver a capture window is connected to: connecting it (or taking it as found connected),
// taking up and saving the settings stored for it, and letting it go again, disconnecting it
// only when it was connected here.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/CameraClaim.h"
#include "platform/avicap/drivers/CaptureDriver.h"
#include "platform/avicap/settings/DriverSettings.h"
#include "platform/win/Clock.h"
#include "platform/win/SettingsMerge.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace avicap {

class DriverConnection
{
public:
    // Tells whether another capture window holds the driver.
    using HeldElsewhere = std::function<bool(const std::shared_ptr<CaptureDriver>&)>;

    // Connects driver number index of the driver list; fails with the reason, connected to
    // nothing.
    Result connect(int index, const HeldElsewhere& heldElsewhere);
    void release();

    // Sets the stored settings on the driver; returns what it did not take, in the user's words.
    std::vector<std::string> applyStoredSettings();
    // Writes what this run changed; what another program changed in the file since stays.
    Result saveSettings();

    const std::shared_ptr<CaptureDriver>& driver() const { return m_driver; }
    int index() const { return m_index; }
    win::Clock::time_point connectedAt() const { return m_connectedAt; }
    DriverSettings& settings() { return m_settings; }
    const DriverSettings& settings() const { return m_settings; }

private:
    std::shared_ptr<CaptureDriver> m_driver;
    int m_index = -1;
    bool m_connectedHere = false; // connect() was called here, the driver was not found connected
    win::Clock::time_point m_connectedAt{};
    DriverSettings m_settings;
    win::SettingsMerge m_merge; // the stored settings as read, for the next save
    CameraClaim m_cameraClaim;  // while connected: no other program records the camera
};

} // namespace avicap
