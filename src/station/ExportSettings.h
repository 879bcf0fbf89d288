// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What `lapsecam export` takes from the window's settings: the recording folder the form
// storage keeps ("Folder:"), or the design's default when none is stored.

#include "platform/win/Result.h"

#include <optional>
#include <string>

// profile: the settings of a named profile, once the program has them; refused until then.
win::Expected<std::string> ExportSettingsFolder(const std::optional<std::string>& profile);
