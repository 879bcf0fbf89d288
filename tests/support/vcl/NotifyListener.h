// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A service manager's notification socket of the test's own: a datagram socket bound in a
// folder, whose messages the test reads as they came.

#include <chrono>
#include <optional>
#include <string>

namespace testing_support {

class NotifyListener
{
public:
    // Binds folder + "/notify".
    explicit NotifyListener(const std::string& folder);
    ~NotifyListener();
    NotifyListener(const NotifyListener&) = delete;
    NotifyListener& operator=(const NotifyListener&) = delete;

    const std::string& address() const { return m_address; }
    // The next message, or nothing when none came within timeout.
    std::optional<std::string>
    next(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
    // Every message waiting now.
    std::string drain();

private:
    std::string m_address;
    int m_fd = -1;
};

} // namespace testing_support
