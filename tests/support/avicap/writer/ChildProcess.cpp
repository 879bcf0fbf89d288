// SPDX-License-Identifier: GPL-2.0-or-later
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace testing_support {

// Forks a child that runs body and talks with the parent over two pipes, one for reports and one
// for commands. After the fork each side closes the ends it does not use, so a read sees end of
// file once the other side is gone. Reports gather in m_received, which is never emptied, so the
// waiting methods return everything since the start. m_reaped and m_status make sure the child is
// collected once.
ChildProcess::ChildProcess(std::function<int(int report, int command)> body)
{
    int reports[2];
    int commands[2];
    if (::pipe2(reports, O_CLOEXEC) != 0 || ::pipe2(commands, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    // _exit skips the exit handlers and static destructors inherited from the parent, which would
    // otherwise run a second time in the child.
    if (m_pid == 0) {
        ::close(reports[0]);
        ::close(commands[1]);
        ::_exit(body(reports[1], commands[0]));
    }
    ::close(reports[1]);
    ::close(commands[0]);
    m_reports = reports[0];
    m_commands = commands[1];
}

ChildProcess::~ChildProcess()
{
    // A reaped pid may already belong to another process, so the kill is skipped then. Waiting
    // after the kill leaves no zombie.
    if (!m_reaped) {
        ::kill(m_pid, SIGKILL);
        wait();
    }
    ::close(m_reports);
    ::close(m_commands);
}

std::string ChildProcess::waitForReports(std::size_t count, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // count is a total, not an increment: with two bytes already received, a count of 3 waits for
    // one more.
    while (m_received.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd p{m_reports, POLLIN, 0};
        // A timeout or an interrupting signal goes round again, where the remaining time is worked
        // out anew.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(m_reports, buffer, sizeof buffer);
        if (n <= 0)
            break; // the child has gone
        m_received.append(buffer, static_cast<std::size_t>(n));
    }
    return m_received;
}

std::string ChildProcess::waitForReport(char last, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_received.find(last) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        // Asks for one byte more than there is, in slices of 200 ms, so a child that ended is
        // noticed between slices. The total wait can pass the deadline by up to one slice.
        const std::size_t before = m_received.size();
        waitForReports(before + 1, 200);
        // This waitpid collects the child, so its status is kept for a later wait().
        if (m_received.size() == before && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
            m_reaped = true;
            break;
        }
    }
    return m_received;
}

std::string ChildProcess::pendingReports()
{
    for (;;) {
        pollfd p{m_reports, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::read(m_reports, buffer, sizeof buffer);
        if (n <= 0)
            break;
        m_received.append(buffer, static_cast<std::size_t>(n));
    }
    return m_received;
}

void ChildProcess::send(char command)
{
    (void)::write(m_commands, &command, 1);
}

void ChildProcess::kill(int signal)
{
    ::kill(m_pid, signal);
}

int ChildProcess::wait()
{
    if (!m_reaped) {
        // Retries when a signal interrupts the call.
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
    }
    return m_status;
}

void ChildProcess::report(int fd, char what)
{
    (void)::write(fd, &what, 1);
}

char ChildProcess::receive(int fd)
{
    // Stays 0 when the pipe has closed, so a command byte of 0 cannot be told from the parent's
    // end.
    char c = 0;
    while (::read(fd, &c, 1) < 0 && errno == EINTR) {
    }
    return c;
}

} // namespace testing_support
