// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/StartupReport.h"

#include "platform/win/Places.h"

#ifndef LAPSECAM_VERSION
#define LAPSECAM_VERSION "0"
#endif

// Joins the version, fixed when the program is built, to the settings file's path; an empty
// profile leaves its part out.
std::string StartupReport(const std::string& profile)
{
    std::string line =
        "lapsecam " LAPSECAM_VERSION " starting, settings file " + win::Places::registryFile();
    if (!profile.empty())
        line += ", profile " + profile;
    return line;
}
