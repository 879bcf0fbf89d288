// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's own hourly recordings: the only files anything that deletes may touch.

#include <string>
#include <string_view>

// True when fileName (without a folder) has exactly the form Start builds: eight digits, an
// underscore, two digits, ".AVI".
bool IsOwnRecordingName(std::string_view fileName);

// True when path (a full path, as Start and the folder lister build it) is a regular file, not a
// symbolic link, directly in the directory that folder names (by name or by identity) and its
// name is an own recording name.
bool IsOwnRecording(const std::string& folder, const std::string& path);
