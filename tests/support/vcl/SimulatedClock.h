// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Puts the clock and the timers on simulated time for one test, in a chosen time zone.

#include "platform/win/Clock.h"

#include <string>

namespace testing_support {

class SimulatedClock
{
public:
    // local: "2024-03-05 07:45:10" read in the time zone tz (e.g. "UTC", "Europe/Berlin").
    explicit SimulatedClock(const std::string& local, const std::string& tz = "UTC");
    ~SimulatedClock();
    SimulatedClock(const SimulatedClock&) = delete;
    SimulatedClock& operator=(const SimulatedClock&) = delete;

    void advance(std::chrono::milliseconds duration) { win::Clock::advance(duration); }
    void
    set(const std::string& local); // jumps without firing timers on the way (a clock set by hand)
    static win::Clock::time_point parseLocal(const std::string& local);

private:
    std::string m_previousTz;
    bool m_hadTz = false;
};

} // namespace testing_support
