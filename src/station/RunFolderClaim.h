// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The folder a run records into, claimed from Start until the window is stopped, so that no
// second running program records into it meanwhile.

#include "platform/win/services/FolderClaim.h"

#include <functional>
#include <optional>
#include <string>

class QObject;

class RunFolderClaim
{
public:
    // Start's claim: raises when another running program records into folder; nothing is
    // changed then. Where the file system takes no lock, the run records unclaimed.
    void Claim(const std::string& folder);
    // A folder that appeared after Start is claimed before anything is written into it. The
    // reason when another running program holds it, for the banner and the log.
    std::optional<std::string> ClaimLate(const std::string& folder);
    // Looked at once the running handler is over, so that a roll-over's Stop and Start keep the
    // claim: given up then when stopped() still holds.
    void DropWhenStopped(QObject* context, std::function<bool()> stopped);

private:
    win::FolderClaim m_claim;
};
