// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/services/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace win {

namespace {

// Carries a signal out of the handler to the event loop through a pipe. onSignal writes the
// signal's number as one byte, the notifier wakes on the read end, and readPending empties the
// pipe, puts the old dispositions back and calls the handler. g_writeFd is onSignal's only way to
// the pipe and also marks that an instance exists, so it is set before the handlers go in and
// becomes -1 only after they are out.
volatile sig_atomic_t g_writeFd = -1;

void onSignal(int signalNumber)
{
    // write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a signal that has not been read: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

Expected<std::unique_ptr<TerminationSignals>> TerminationSignals::install(Handler handler)
{
    if (g_writeFd != -1)
        return Result::failure("TerminationSignals: only one may exist");
    std::unique_ptr<TerminationSignals> watcher(new TerminationSignals(std::move(handler)));
    if (Result watched = watcher->watch(); !watched)
        return watched;
    return watcher;
}

TerminationSignals::TerminationSignals(Handler handler) : m_handler(std::move(handler)) {}

Result TerminationSignals::watch()
{
    int fds[2];
    // Neither end may block: a full pipe would stall the signal handler, and readPending reads
    // until nothing is left.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return errnoFailure("pipe2 for the signals", errno);
    m_readFd.reset(fds[0]);
    m_writeFd.reset(fds[1]);
    g_writeFd = m_writeFd.get();

    m_notifier = std::make_unique<QSocketNotifier>(m_readFd.get(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { readPending(); });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(Watched); ++i) {
        // A signal ignored when we start (nohup) stays ignored.
        if (::sigaction(Watched[i], nullptr, &m_previous[i]) == 0 &&
            m_previous[i].sa_handler == SIG_IGN)
            continue;
        if (::sigaction(Watched[i], &action, &m_previous[i]) != 0) {
            const int error = errno;
            // A failure at i = 2 puts 0 and 1 back; m_installed is still false, so the destructor
            // does not restore again.
            for (std::size_t j = 0; j < i; ++j)
                ::sigaction(Watched[j], &m_previous[j], nullptr);
            g_writeFd = -1;
            return errnoFailure("sigaction", error);
        }
    }
    m_installed = true;
    return Result::success();
}

TerminationSignals::~TerminationSignals()
{
    restoreDispositions();
    m_notifier.reset();
    g_writeFd = -1;
}

void TerminationSignals::restoreDispositions()
{
    if (!m_installed)
        return;
    // Cleared so that the destructor, coming after readPending, does not overwrite dispositions
    // set in between.
    m_installed = false;
    for (std::size_t i = 0; i < std::size(Watched); ++i)
        ::sigaction(Watched[i], &m_previous[i], nullptr);
}

void TerminationSignals::readPending()
{
    unsigned char byte = 0;
    int received = 0;
    // Several signals may be waiting: 15 and then 2 make one call, with 2.
    while (::read(m_readFd.get(), &byte, 1) == 1)
        received = byte;
    if (received == 0)
        return;
    restoreDispositions();
    if (m_handler)
        m_handler(received);
}

} // namespace win
