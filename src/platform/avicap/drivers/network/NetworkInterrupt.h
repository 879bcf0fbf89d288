// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// libavformat's interrupt callback for one camera's worker: every blocking read, connect and
// handshake of FFmpeg asks it (about every 100 ms while it waits) whether to give up, because
// the driver is stopping or because the deadline armed for the step has passed.

#include <atomic>
#include <chrono>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

namespace avicap {

class NetworkInterrupt
{
public:
    using Clock = std::chrono::steady_clock;

    // alsoStop: a flag of the caller's that stops it too (a probe's cancel).
    explicit NetworkInterrupt(const std::atomic<bool>* alsoStop = nullptr) : m_alsoStop(alsoStop) {}
    NetworkInterrupt(const NetworkInterrupt&) = delete;
    NetworkInterrupt& operator=(const NetworkInterrupt&) = delete;

    // What FFmpeg is given; valid as long as this object.
    AVIOInterruptCB callback() { return AVIOInterruptCB{&NetworkInterrupt::check, this}; }

    // The worker's: the step now running gives up at deadline, and why it did.
    void arm(Clock::time_point deadline, std::string cause);
    // The same cause, a later deadline (a packet came).
    void extend(Clock::time_point deadline);
    void disarm();
    bool expired() const;
    const std::string& cause() const { return m_cause; }

    // Any thread's.
    void stop() { m_stopped.store(true); }
    bool stopped() const { return m_stopped.load() || (m_alsoStop && m_alsoStop->load()); }

private:
    static int check(void* self);

    std::atomic<bool> m_stopped{false};
    const std::atomic<bool>* m_alsoStop;
    std::atomic<Clock::rep> m_deadline{Clock::time_point::max().time_since_epoch().count()};
    std::string m_cause;
};

} // namespace avicap
