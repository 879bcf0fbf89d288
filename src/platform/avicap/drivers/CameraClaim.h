// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A camera claimed by one running program on this machine, from connect until it is let go, so
// that a second program (another profile naming the same camera) is refused with a clear reason
// instead of both recording broken frames. A lock file under the user's runtime folder, named
// by a hash of the camera's key (CameraKey.h); the kernel drops the claim when its holder ends.

#include "platform/win/Result.h"
#include "platform/win/services/FileLock.h"

#include <string>

namespace avicap {

class CameraClaim
{
public:
    CameraClaim() = default; // claims nothing
    // Tries once. key must not be empty.
    explicit CameraClaim(const std::string& key);

    bool holds() const { return m_lock.holds(); }
    bool heldByAnother() const { return m_lock.heldByAnother(); }
    // Held by another: who, as it wrote ("lapsecam, process 1234, profile garage"); else the
    // failing call.
    std::string problem() const;

    // The folder of the claims: <runtime directory>/lapsecam/cameras/.
    static std::string folder();

private:
    win::FileLock m_lock;
    std::string m_problem;
};

} // namespace avicap
