// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The line the program logs as it starts: its version and the settings file it reads and
// writes, so that a log tells which build and which settings made the recordings that follow.

#include <string>

// "lapsecam 0.1 starting, settings file /home/ann/.config/lapsecam/user.reg". A profile, once the
// program has profiles, follows as ", profile <name>"; none is given today.
std::string StartupReport(const std::string& profile = "");
