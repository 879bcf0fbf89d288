// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The service manager's notification socket (systemd's sd_notify protocol): "READY=1",
// "WATCHDOG=1", "STATUS=..." and "STOPPING=1" as datagrams to $NOTIFY_SOCKET. A send never
// blocks: a datagram the manager cannot take now is dropped, and the next one follows.

#include "platform/win/Result.h"
#include "platform/win/UniqueFd.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <string>

namespace win {

class ServiceNotify
{
public:
    ServiceNotify() = default; // talks to nobody
    // From $NOTIFY_SOCKET ("/path" or "@abstract") and, when it names this process (or no
    // process), $WATCHDOG_USEC. The three variables are taken out of the environment, so that
    // programs started from here do not talk to the manager in this process's name.
    static ServiceNotify fromEnvironment();
    // The socket at address, with the watchdog's interval (0 for none).
    static Expected<ServiceNotify> toSocket(const std::string& address,
                                            std::chrono::microseconds watchdog);

    // Whether a service manager listens.
    bool active() const { return static_cast<bool>(m_fd); }
    // The interval within which the manager wants WATCHDOG=1; zero when it wants none.
    std::chrono::microseconds watchdogInterval() const { return m_watchdog; }

    // Sends one message (lines of "KEY=value"); a manager that is not listening is no error.
    Result send(const std::string& message) const;

private:
    UniqueFd m_fd;
    sockaddr_un m_address{};
    socklen_t m_addressLength = 0;
    std::chrono::microseconds m_watchdog{0};
};

} // namespace win
