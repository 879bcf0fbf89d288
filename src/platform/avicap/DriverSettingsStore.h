// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Keeps each driver's settings in the registry file under the service's own key,
// HKEY_CURRENT_USER\Software\lapsecam capture service\<driver name>; the program's key is
// never touched.

#include "platform/avicap/CaptureDriver.h"
#include "platform/avicap/DriverSettings.h"
#include "platform/avicap/Result.h"

#include <string>
#include <vector>

namespace avicap {

class DriverSettingsStore
{
public:
    static constexpr const char* RootKey = "\\Software\\lapsecam capture service";

    // The stored settings, defaults where nothing (or nothing readable) is stored; control
    // values are looked up for the controls the driver offers.
    static DriverSettings load(const DriverDescription& driver,
                               const std::vector<PictureControl>& offered);
    // Fails when the registry file cannot be written.
    static Result save(const DriverDescription& driver, const DriverSettings& settings);

    // The driver's key below RootKey: its name, with "\" (the key separator) made "/".
    static std::string keyOf(const DriverDescription& driver);
};

} // namespace avicap
