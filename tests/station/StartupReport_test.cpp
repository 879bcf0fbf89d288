// SPDX-License-Identifier: GPL-2.0-or-later
// The start-up line: the version --version prints, the settings file in use, and a profile's
// place.
#include "station/CommandLine.h"
#include "station/StartupReport.h"
#include "support/vcl/ScopedPlaces.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupReport, GivesTheVersionAndTheSettingsFileInUse)
{
    const testing_support::ScopedPlaces places;
    std::string version = ParseCommandLine({"lapsecam", "--version"}).text; // "lapsecam 0.1\n"
    version.pop_back();
    EXPECT_EQ(StartupReport(), version + " starting, settings file " + places.registryFile());
    EXPECT_EQ(StartupReport("garage"),
              version + " starting, settings file " + places.registryFile() + ", profile garage");
}

} // namespace
