// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What `lapsecam export` takes from the window's settings: the recording folder the form
// storage keeps ("Folder:"), of a profile when one is named, or the profile's default folder
// when none is stored.

#include "platform/win/Result.h"

#include <optional>
#include <string>

// Fails for a name that can be no profile's.
win::Expected<std::string> ExportSettingsFolder(const std::optional<std::string>& profile);
