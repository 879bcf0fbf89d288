// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/vcl/NotifyListener.h"

#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support {

NotifyListener::NotifyListener(const std::string& folder) : m_address(folder + "/notify")
{
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_address.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << m_address << ": " << std::strerror(errno);
}

NotifyListener::~NotifyListener()
{
    ::close(m_fd);
    ::unlink(m_address.c_str());
}

std::optional<std::string> NotifyListener::next(std::chrono::milliseconds timeout)
{
    pollfd watched{m_fd, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) != 1)
        return std::nullopt;
    char buffer[4096];
    const ssize_t length = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (length < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string NotifyListener::drain()
{
    std::string all;
    while (const std::optional<std::string> message = next())
        all += *message;
    return all;
}

} // namespace testing_support
