// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The camera of a profile: a profile records one camera, so the capture driver in use when its
// window closes is kept in its settings file and opened next time in place of CAPTURE.INI's.
// --device still wins. Without a profile nothing is kept, as the window always did.

#include <cstdint>
#include <optional>
#include <string>

// The profile's stored driver number; nothing without a profile or a valid stored number.
std::optional<std::int32_t> StoredProfileDevice();
// Keeps index as the profile's driver; nothing is written without a profile.
void StoreProfileDevice(std::int32_t index);
// "Device in <the profile's settings file>", for messages.
std::string ProfileDeviceOrigin();
