// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/network/NetworkInterrupt.h"

namespace avicap {

// Holds the deadline and cause of the worker's running step, and answers FFmpeg's question during
// a blocking call with 1 once that deadline has passed or a stop was asked for.
void NetworkInterrupt::arm(Clock::time_point deadline, std::string cause)
{
    m_cause = std::move(cause);
    m_deadline.store(deadline.time_since_epoch().count());
}

void NetworkInterrupt::extend(Clock::time_point deadline)
{
    m_deadline.store(deadline.time_since_epoch().count());
}

void NetworkInterrupt::disarm()
{
    // The clock does not reach its largest value, so expired() stays false until the next arm or
    // extend.
    m_deadline.store(Clock::time_point::max().time_since_epoch().count());
}

bool NetworkInterrupt::expired() const
{
    return Clock::now().time_since_epoch().count() >= m_deadline.load();
}

int NetworkInterrupt::check(void* self)
{
    const auto* interrupt = static_cast<const NetworkInterrupt*>(self);
    return interrupt->stopped() || interrupt->expired() ? 1 : 0;
}

} // namespace avicap
