// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A forked child for the tests that kill a recording process or limit its file size. The child
// reports through a pipe, one byte at a time, and the parent reads what has come.

#include <functional>
#include <string>
#include <sys/types.h>

namespace testing_support {

class ChildProcess
{
public:
    // Runs body in a child; body gets the write end of the report pipe and the read end of the
    // command pipe. The child ends with body's result as its exit code.
    explicit ChildProcess(std::function<int(int report, int command)> body);
    ~ChildProcess(); // kills a child that is still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits until count report bytes have come (or the child ended); returns what came.
    std::string waitForReports(std::size_t count, int timeoutMs = 20000);
    // Waits until the byte last has come (or the child ended); returns what came.
    std::string waitForReport(char last, int timeoutMs = 20000);
    // Takes what has come without waiting.
    std::string pendingReports();
    void send(char command);
    void kill(int signal);
    pid_t pid() const { return m_pid; }
    // The child's exit status as waitpid gives it.
    int wait();

    static void report(int fd, char what);
    static char receive(int fd);

private:
    pid_t m_pid = -1;
    int m_reports = -1;
    int m_commands = -1;
    std::string m_received;
    bool m_reaped = false;
    int m_status = 0;
};

} // namespace testing_support
