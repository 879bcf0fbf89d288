// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Local date and time, and the timers that run on them. Normally the system clock and Qt's precise
// timers; a test may simulate the clock instead, and then due timers fire, in order, only when the
// test advances it (a week of recording runs in a moment).

#include "platform/win/WinTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

struct SYSTEMTIME
{
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

// localtime_r of the clock.
void GetLocalTime(SYSTEMTIME* time);

namespace win {

class Clock
{
public:
    using time_point = std::chrono::system_clock::time_point;

    static time_point now();
    // Time that only runs forward, for measuring what elapsed: steady_clock, or under simulation
    // the time advance() moved on (a clock set by hand leaves it where it is). Any thread may ask.
    static std::chrono::steady_clock::time_point elapsedNow();

    // The seam. simulate() switches to simulated time starting at start; advance() moves it on and
    // fires every timer that falls due on the way, each at its due time. Both may be called from
    // inside a timer's handler or a modal dialog's answer, as nested loops run timers too.
    static void simulate(time_point start);
    static void advance(std::chrono::milliseconds duration);
    static void advanceTo(time_point target);
    // Sets the simulated clock as a user would set the system clock: timers keep counting the
    // time that is left, since they measure elapsed time.
    static void setSimulatedTime(time_point local);
    static void useSystemClock();
    static bool simulated();
};

// A repeating timer. start() (re)starts the count; an interval of 0 never fires.
class ClockTimer
{
public:
    explicit ClockTimer(std::function<void()> onTimeout);
    ~ClockTimer();
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    void start(std::chrono::milliseconds interval);
    void stop();
    bool active() const;

private:
    friend class Clock;
    friend class ClockScheduler;
    std::function<void()> m_onTimeout;
    std::chrono::milliseconds m_interval{0};
    bool m_active = false;
    Clock::time_point m_due{};
    std::uint64_t m_order = 0; // keeps timers due at the same moment in the order they were started
    std::unique_ptr<QTimer> m_qtimer; // system clock only
};

} // namespace win
