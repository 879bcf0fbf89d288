// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/vcl/ScopedPlaces.h"

namespace testing_support {

ScopedPlaces::ScopedPlaces() : m_previous(win::Places::overrides())
{
    m_root.mkdir("windows");
    m_root.mkdir("program");
    m_root.mkdir("tmp");
    win::Places::setForTest({windowsDirectory(), m_root / "program/lapsecam", registryFile(),
                             tempDirectory(), runtimeDirectory()});
}

ScopedPlaces::~ScopedPlaces()
{
    win::Places::setForTest(m_previous);
}

} // namespace testing_support
