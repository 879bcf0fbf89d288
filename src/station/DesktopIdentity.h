// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's identity on the desktop: the icon its windows show and the name of the desktop
// file (org.lapsecam.lapsecam.desktop) that docks and task bars match its windows to.

// The installed desktop file's name without ".desktop".
inline constexpr const char* DesktopFileName = "org.lapsecam.lapsecam";

// Once the application object exists, before the first window.
void InstallDesktopIdentity();
