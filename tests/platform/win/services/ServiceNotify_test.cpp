// SPDX-License-Identifier: GPL-2.0-or-later
// The service manager's notification socket: found in the environment and taken out of it, the
// watchdog only when it is this process's, messages sent as they are, and a send that never
// blocks when the manager does not read.
#include "platform/win/services/ServiceNotify.h"

#include "support/vcl/NotifyListener.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

using testing::HasSubstr;
using testing_support::NotifyListener;
using testing_support::TempFolder;

namespace {

// Plays the service manager with a socket in a temporary folder and checks what reaches it.
// fromEnvironment() takes the socket and the watchdog's settings from three variables and removes
// them, so they are set again before each further call. toSocket() takes an address directly and
// can fail with a reason. Either way send() passes its text on as one message and returns a
// Result. The destructor clears the variables, so that no test hands its settings to the next.
class ServiceNotifyTest : public testing::Test
{
protected:
    void setEnvironment(const std::string& socket, const char* usec, const char* pid)
    {
        ::setenv("NOTIFY_SOCKET", socket.c_str(), 1);
        // A null pointer means the variable is absent, which also removes a value left by an
        // earlier call.
        usec != nullptr ? ::setenv("WATCHDOG_USEC", usec, 1) : ::unsetenv("WATCHDOG_USEC");
        pid != nullptr ? ::setenv("WATCHDOG_PID", pid, 1) : ::unsetenv("WATCHDOG_PID");
    }
    ~ServiceNotifyTest() override
    {
        for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
            ::unsetenv(name);
    }

    TempFolder root;
    // Declared after root, whose path it needs; it is also destroyed first, while the folder is
    // still there.
    NotifyListener listener{root.path()};
};

TEST_F(ServiceNotifyTest, TheEnvironmentNamesTheSocketAndIsClearedForChildren)
{
    // The interval is in microseconds: 30000000 are the 30 seconds expected below.
    setEnvironment(listener.address(), "30000000", std::to_string(::getpid()).c_str());
    const win::ServiceNotify notify = win::ServiceNotify::fromEnvironment();
    ASSERT_TRUE(notify.active());
    EXPECT_EQ(notify.watchdogInterval(), std::chrono::seconds(30));
    for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
        EXPECT_EQ(std::getenv(name), nullptr) << name;

    ASSERT_TRUE(notify.send("READY=1\nSTATUS=Recording").ok());
    EXPECT_EQ(listener.next(std::chrono::seconds(2)), "READY=1\nSTATUS=Recording");
    ASSERT_TRUE(notify.send("WATCHDOG=1").ok());
    EXPECT_EQ(listener.next(std::chrono::seconds(2)), "WATCHDOG=1");
}

TEST_F(ServiceNotifyTest, TheWatchdogOfAnotherProcessIsNotOurs)
{
    // Process 1 stands for somebody else, so the interval is 0, which means no watchdog. Without a
    // pid the interval counts for whoever reads it, and one that is not a number gives 0 again.
    setEnvironment(listener.address(), "30000000", "1");
    EXPECT_EQ(win::ServiceNotify::fromEnvironment().watchdogInterval().count(), 0);
    setEnvironment(listener.address(), "30000000", nullptr);
    EXPECT_EQ(win::ServiceNotify::fromEnvironment().watchdogInterval(), std::chrono::seconds(30));
    setEnvironment(listener.address(), "soon", nullptr);
    EXPECT_EQ(win::ServiceNotify::fromEnvironment().watchdogInterval().count(), 0);
}

TEST_F(ServiceNotifyTest, NoManagerOrABadAddressTalksToNobody)
{
    ::unsetenv("NOTIFY_SOCKET");
    win::ServiceNotify none = win::ServiceNotify::fromEnvironment();
    EXPECT_FALSE(none.active());
    // Without a manager a send does nothing and succeeds, so callers need not ask active() first.
    EXPECT_TRUE(none.send("READY=1").ok());
    // One starts with neither a slash nor an @, one has no name after the @, and one is longer
    // than the 108 bytes sun_path has on Linux.
    for (const std::string& bad :
         std::vector<std::string>{"relative/socket", "@", std::string(200, '/')}) {
        const auto notify = win::ServiceNotify::toSocket(bad, {});
        EXPECT_FALSE(notify.ok()) << bad;
        EXPECT_THAT(notify.error(), HasSubstr("is no socket address"));
    }
}

TEST_F(ServiceNotifyTest, AnAbstractAddressIsReached)
{
    // Abstract names are not kept in a folder, so the pid keeps test runs at the same time apart.
    const std::string name = "@lapsecam-test-" + std::to_string(::getpid());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero byte that marks an abstract address stands where the @ was, so "@ab" becomes 0, a,
    // b. The length given to bind counts just those three bytes: zeros after them would be part of
    // the name, and a sender using the short name would not reach it.
    std::memcpy(address.sun_path + 1, name.data() + 1, name.size() - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())),
              0);
    const auto notify = win::ServiceNotify::toSocket(name, {});
    ASSERT_TRUE(notify.ok()) << notify.error();
    ASSERT_TRUE(notify->send("READY=1").ok());
    // Filled with zeros, so the 7 bytes received end as a string for the comparison.
    char buffer[64] = "";
    EXPECT_EQ(::recv(fd, buffer, sizeof buffer, 0), 7);
    EXPECT_STREQ(buffer, "READY=1");
    ::close(fd);
}

// The GUI thread sends: a manager that stops reading must not hold it up.
TEST_F(ServiceNotifyTest, ASendNeverBlocksWhenTheManagerDoesNotRead)
{
    const auto notify = win::ServiceNotify::toSocket(listener.address(), {});
    ASSERT_TRUE(notify.ok());
    win::Result sent = win::Result::success();
    // Unread datagrams pile up until the kernel takes no more. The bound ends the test if that
    // never happens.
    int count = 0;
    for (; count < 1000000 && sent.ok(); ++count)
        sent = notify->send("WATCHDOG=1");
    ASSERT_FALSE(sent.ok()) << count << " datagrams were all taken";
    // This is what a send that may not wait gets when there is no room.
    EXPECT_EQ(sent.errorNumber(), EAGAIN);
    EXPECT_THAT(sent.error(), HasSubstr("sendto NOTIFY_SOCKET"));
    // Once the manager reads again, the next one goes.
    listener.drain();
    EXPECT_TRUE(notify->send("WATCHDOG=1").ok());
}

} // namespace
