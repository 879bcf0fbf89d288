// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A camera's URL taken apart: the form FFmpeg is given (credentials in it, percent-encoded),
// the form that is shown and logged (no password anywhere), and the host the plain-words
// errors name.

#include "platform/avicap/base/Result.h"

#include <string>

namespace avicap {

class NetworkUrl
{
public:
    // rtsp://, rtsps://, http://, https://; user and password given beside the URL win over
    // those in it.
    static Expected<NetworkUrl> parse(const std::string& url, const std::string& user = {},
                                      const std::string& password = {});

    const std::string& scheme() const { return m_scheme; }
    bool secure() const { return m_scheme == "rtsps" || m_scheme == "https"; }
    bool rtsp() const { return m_scheme == "rtsp" || m_scheme == "rtsps"; }
    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    // "192.0.2.10:554", the port filled in when the URL has none.
    std::string hostPort() const;
    bool hasPassword() const { return !m_password.empty(); }
    const std::string& password() const { return m_password; }

    // With the credentials, for FFmpeg.
    std::string forLibav() const;
    // The user kept, the password left out, secrets in the query (pwd=, password=...) masked.
    std::string shown() const;

private:
    std::string m_scheme;
    std::string m_user;     // decoded
    std::string m_password; // decoded
    std::string m_host;     // as written, [brackets] of IPv6 kept
    std::string m_portText; // as written, empty when the URL has none
    int m_port = 0;
    std::string m_rest; // path, query and fragment, as written
};

} // namespace avicap
