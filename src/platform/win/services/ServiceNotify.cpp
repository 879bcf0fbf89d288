// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/services/ServiceNotify.h"

#include "platform/win/services/EventLog.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace win {

namespace {

// Builds a notifier from the environment and sends datagrams through it. fromEnvironment takes the
// variables, decides whether the watchdog is meant for this process and hands address and interval
// to toSocket, which fills in the address and opens the socket that send uses. With no address, or
// when toSocket fails, the caller gets an object without a descriptor, on which send succeeds and
// does nothing.
std::string takeEnv(const char* name)
{
    const char* value = std::getenv(name);
    // Copied before unsetenv, after which getenv's pointer may no longer be used. An unset
    // variable reads as empty.
    std::string text = value != nullptr ? value : "";
    ::unsetenv(name);
    return text;
}

// The whole text must be a number that fits: "30s" stops at the s and fails, and so does an empty
// text. number may have been changed even when the answer is false.
template <typename Number> bool parseNumber(const std::string& text, Number& number)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

ServiceNotify ServiceNotify::fromEnvironment()
{
    // All three are taken before the first return, so they leave the environment even when there
    // is no socket.
    const std::string socket = takeEnv("NOTIFY_SOCKET");
    const std::string usec = takeEnv("WATCHDOG_USEC");
    const std::string pid = takeEnv("WATCHDOG_PID");
    if (socket.empty())
        return {};
    // Stays zero, for no watchdog, when the interval is missing, malformed or not positive, or
    // when WATCHDOG_PID is another process or no number.
    std::chrono::microseconds watchdog{0};
    long long microseconds = 0;
    pid_t watched = 0;
    // The watchdog is this process's only when no other is named.
    if (parseNumber(usec, microseconds) && microseconds > 0 &&
        (pid.empty() || (parseNumber(pid, watched) && watched == ::getpid())))
        watchdog = std::chrono::microseconds(microseconds);
    Expected<ServiceNotify> notify = toSocket(socket, watchdog);
    if (!notify) {
        qCWarning(lcRecording, "The service manager is not told how the program does: %s",
                  notify.error().c_str());
        return {};
    }
    return std::move(notify).value();
}

Expected<ServiceNotify> ServiceNotify::toSocket(const std::string& address,
                                                std::chrono::microseconds watchdog)
{
    ServiceNotify notify;
    notify.m_address.sun_family = AF_UNIX;
    if (address.size() < 2 || address.size() >= sizeof notify.m_address.sun_path ||
        (address[0] != '/' && address[0] != '@'))
        return Expected<ServiceNotify>::failure("NOTIFY_SOCKET=" + address +
                                                " is no socket address");
    std::memcpy(notify.m_address.sun_path, address.data(), address.size());
    // "@name" is the abstract namespace: a leading zero byte, and no terminator counted.
    if (address[0] == '@')
        notify.m_address.sun_path[0] = '\0';
    // The length must be exact, since in an abstract name a trailing zero byte would count as part
    // of it: "@abc" adds 4, "/run/n" adds 6 and 1 for the terminator, which the zeroed m_address
    // supplies.
    notify.m_addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                                    address.size() + (address[0] == '/' ? 1 : 0));
    notify.m_fd.reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!notify.m_fd)
        return Expected<ServiceNotify>(errnoFailure("socket AF_UNIX", errno));
    notify.m_watchdog = watchdog;
    return notify;
}

Result ServiceNotify::send(const std::string& message) const
{
    if (!m_fd)
        return Result::success();
    // The socket is never connected: each send names the address, so a socket made anew at the
    // same path is still reached.
    ssize_t sent = 0;
    do
        sent = ::sendto(m_fd.get(), message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&m_address), m_addressLength);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return errnoFailure("sendto NOTIFY_SOCKET", errno);
    return Result::success();
}

} // namespace win
