// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Keeps each driver's settings in the registry file under the service's own key,
// HKEY_CURRENT_USER\Software\lapsecam capture service\<driver name>; the program's key is
// never touched.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/CaptureDriver.h"
#include "platform/avicap/settings/DriverSettings.h"
#include "platform/win/SettingsMerge.h"

#include <string>
#include <vector>

namespace avicap {

class DriverSettingsStore
{
public:
    static constexpr const char* RootKey = "\\Software\\lapsecam capture service";

    // The stored settings, defaults where nothing (or nothing readable) is stored; control
    // values are looked up for the controls the driver offers. merge, when given, remembers
    // what was read for the saves to come.
    static DriverSettings load(const DriverDescription& driver,
                               const std::vector<PictureControl>& offered,
                               win::SettingsMerge* merge = nullptr);
    // Fails when the registry file cannot be written. With merge, a value these settings have
    // as they were read, and another program changed in the file since, stays as it is there.
    static Result save(const DriverDescription& driver, const DriverSettings& settings,
                       win::SettingsMerge* merge = nullptr);

    // The driver's key below RootKey: its name, with "\" (the key separator) made "/".
    static std::string keyOf(const DriverDescription& driver);

private:
    static DriverSettings read(const std::string& key, const std::vector<PictureControl>& offered);
};

} // namespace avicap
