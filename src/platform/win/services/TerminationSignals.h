// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so that the program can end as
// closing its window does. The signal handler only writes to a pipe that the event loop watches.

#include "platform/win/Result.h"
#include "platform/win/UniqueFd.h"

#include <csignal>
#include <functional>
#include <iterator>
#include <memory>

class QSocketNotifier;

namespace win {

class TerminationSignals
{
public:
    using Handler = std::function<void(int signalNumber)>;

    // Needs the application object (its event loop). Only one may exist at a time; fails with
    // the failing call and its errno when the pipe or a handler cannot be set up.
    static Expected<std::unique_ptr<TerminationSignals>> install(Handler handler);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // A signal ignored at the start (nohup) stays ignored. After the first signal the default
    // dispositions are back, so a second one ends the program at once should the clean end hang.
    static constexpr int Watched[] = {SIGTERM, SIGINT, SIGHUP};

private:
    explicit TerminationSignals(Handler handler);
    Result watch();
    void readPending();
    void restoreDispositions();

    Handler m_handler;
    UniqueFd m_readFd;
    UniqueFd m_writeFd;
    struct sigaction m_previous[std::size(Watched)] = {};
    bool m_installed = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace win
