// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/ProfileDevice.h"

#include "platform/vcl/Exception.h"
#include "platform/vcl/TRegistry.h"
#include "platform/win/services/EventLog.h"
#include "station/Profile.h"

#include <charconv>

namespace {

// The key of the window's own stored settings.
constexpr const char* ProgramKey = "\\SOFTWARE\\Tavrel\\Vistrona";
constexpr const char* DeviceValue = "Device";
constexpr std::int32_t LastDriverNumber = 9;

} // namespace

// A missing key or value is the normal state before the first store and gives nothing silently; a
// failed read or a bad number is logged as well. Either way the caller gets no number.
std::optional<std::int32_t> StoredProfileDevice()
{
    if (!Profile::Current().Named())
        return std::nullopt;
    std::string text;
    try {
        vcl::TRegistry registry(KEY_READ);
        if (!registry.OpenKeyReadOnly(ProgramKey) || !registry.ValueExists(DeviceValue))
            return std::nullopt;
        text = registry.ReadString(DeviceValue);
    } catch (const std::exception& e) {
        qCWarning(lcSettings, "The profile's camera is not read: %s", e.what());
        return std::nullopt;
    }
    std::int32_t number = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars skips no spaces and stops at the first character that is not a digit, so the end
    // must be checked too: "3" gives 3, while "3x", " 3", "-1", "12" and empty text are refused.
    if (error != std::errc() || end != text.data() + text.size() || number < 0 ||
        number > LastDriverNumber) {
        qCWarning(lcSettings, "%s is \"%s\", not a driver number from 0 to %d: ignored",
                  ProfileDeviceOrigin().c_str(), text.c_str(), LastDriverNumber);
        return std::nullopt;
    }
    return number;
}

// index is written as decimal text, the form StoredProfileDevice parses. Its range is checked on
// reading, not here.
void StoreProfileDevice(std::int32_t index)
{
    if (!Profile::Current().Named())
        return;
    try {
        vcl::TRegistry registry;
        if (registry.OpenKey(ProgramKey, true))
            registry.WriteString(DeviceValue, std::to_string(index));
    } catch (const std::exception& e) {
        // A failure is logged and goes no further, so the caller needs no handler of its own.
        qCWarning(lcSettings, "The profile's camera is not kept: %s", e.what());
    }
}

std::string ProfileDeviceOrigin()
{
    return std::string(DeviceValue) + " in " + Profile::Current().SettingsFile();
}
