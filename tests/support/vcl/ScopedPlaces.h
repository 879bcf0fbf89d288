// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Points the platform's places into a test's own temporary folder for the life of the object:
//   windows/             the Windows directory (created, empty)
//   program/lapsecam     the program file (its folder created, the file not)
//   config/lapsecam/user.reg  the registry file (nothing created)
//   tmp/                 the temporary directory (created)
//   run/                 the runtime directory (nothing created)

#include "platform/win/Places.h"
#include "support/vcl/TempFolder.h"

namespace testing_support {

class ScopedPlaces
{
public:
    ScopedPlaces();
    ~ScopedPlaces();
    ScopedPlaces(const ScopedPlaces&) = delete;
    ScopedPlaces& operator=(const ScopedPlaces&) = delete;

    const TempFolder& root() const { return m_root; }
    std::string windowsDirectory() const { return m_root / "windows"; }
    std::string programFolder() const { return m_root / "program"; }
    std::string registryFile() const { return m_root / "config/lapsecam/user.reg"; }
    std::string tempDirectory() const { return m_root / "tmp/"; }
    std::string runtimeDirectory() const { return m_root / "run/"; }

private:
    TempFolder m_root;
    win::Places::Overrides m_previous;
};

} // namespace testing_support
