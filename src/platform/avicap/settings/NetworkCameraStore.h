// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Keeps the network cameras in the registry file, as values of the service's own key
// HKEY_CURRENT_USER\Software\lapsecam capture service, in their order (which is the order of
// their driver numbers). The file is the user's alone (0600), as it holds their passwords.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/network/NetworkCamera.h"

#include <string>
#include <vector>

namespace avicap {

class NetworkCameraStore
{
public:
    static constexpr int NameLimit = 79; // bytes, as every driver name

    // The cameras stored; an entry without a name or a URL, or named as one before it, is left
    // out (and logged), so that a hand-edited file cannot make two drivers of one name.
    static std::vector<NetworkCamera> load();
    // Replaces the stored cameras. Fails when the registry file cannot be written.
    static Result save(const std::vector<NetworkCamera>& cameras);

    // Why a camera cannot be kept as it is, or empty: a name that is empty, too long, holds a
    // control character, or is taken (by another camera of others, or the test pattern); a URL
    // that is not an rtsp, rtsps, http or https URL with a host.
    static std::string problem(const NetworkCamera& camera,
                               const std::vector<NetworkCamera>& others);
    // The same for the URL and the options that go with it alone.
    static std::string urlProblem(const NetworkCamera& camera);

    // The camera with the credentials of its URL moved beside it, so that the URL can be shown
    // and stored without them. Credentials already beside the URL win over the URL's.
    static NetworkCamera withCredentialsBeside(NetworkCamera camera);
};

} // namespace avicap
