// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/Clock.h"

#include "platform/win/Window.h"

#include <QTimer>

#include <atomic>
#include <ctime>
#include <set>

namespace win {

// Supplies the time and the timers from either the system clock or a simulated one that moves only
// when told to. The scheduler is the state that Clock and ClockTimer share: the mode, the
// simulated times and the set of existing timers, which join in their constructor and leave in
// their destructor. On the system clock a timer runs on its own QTimer; in simulated mode
// advanceTo calls the handlers itself, in order of due time. advanceTo and setSimulatedTime do
// nothing until simulate has been called.
class ClockScheduler
{
public:
    static ClockScheduler& instance()
    {
        // Never destroyed: timers held by other statics (the driver list, the capture windows'
        // table) unregister themselves at exit, whichever static was made first.
        union Kept {
            ClockScheduler scheduler;
            Kept() : scheduler() {}
            ~Kept() {}
        };
        static Kept kept;
        return kept.scheduler;
    }

    // Atomic: elapsedNow() is also read on the I/O worker. Only the GUI thread writes.
    std::atomic<bool> simulated = false;
    Clock::time_point simulatedNow{};
    // Kept apart from simulatedNow because setSimulatedTime changes the time of day without any
    // time having elapsed.
    std::atomic<std::chrono::steady_clock::time_point> simulatedElapsed{};
    std::set<ClockTimer*> timers;
    std::uint64_t nextOrder = 0;

    // The earliest active timer due at or before target, or nullptr.
    ClockTimer* nextDue(Clock::time_point target) const
    {
        ClockTimer* best = nullptr;
        for (ClockTimer* timer : timers) {
            // An interval of 0 never fires; its due time would not move on either, and advanceTo
            // would loop forever.
            if (!timer->m_active || timer->m_interval.count() == 0 || timer->m_due > target)
                continue;
            if (best == nullptr || timer->m_due < best->m_due ||
                (timer->m_due == best->m_due && timer->m_order < best->m_order))
                best = timer;
        }
        return best;
    }
};

Clock::time_point Clock::now()
{
    ClockScheduler& s = ClockScheduler::instance();
    return s.simulated ? s.simulatedNow : std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point Clock::elapsedNow()
{
    ClockScheduler& s = ClockScheduler::instance();
    return s.simulated ? s.simulatedElapsed.load() : std::chrono::steady_clock::now();
}

void Clock::simulate(time_point start)
{
    ClockScheduler& s = ClockScheduler::instance();
    for (ClockTimer* timer : s.timers)
        if (timer->m_qtimer)
            timer->m_qtimer->stop();
    s.simulated = true;
    s.simulatedNow = start;
    s.simulatedElapsed = std::chrono::steady_clock::now();
    // Runs after the mode and the start time are set, because start reads both. Each active timer
    // begins a full interval again, whatever part of it had passed.
    for (ClockTimer* timer : s.timers)
        if (timer->m_active)
            timer->start(timer->m_interval);
}

void Clock::advance(std::chrono::milliseconds duration)
{
    advanceTo(now() + duration);
}

void Clock::advanceTo(time_point target)
{
    ClockScheduler& s = ClockScheduler::instance();
    if (!s.simulated)
        return;
    const auto moveTo = [&s](time_point to) {
        if (to > s.simulatedNow) {
            s.simulatedElapsed = s.simulatedElapsed.load() + (to - s.simulatedNow);
            s.simulatedNow = to;
        }
    };
    // Searched afresh each time, as a handler may start or stop timers. Advancing 250 ms with a
    // 100 ms timer just started fires it at 100 and 200 and leaves the clock at 250.
    while (ClockTimer* timer = s.nextDue(target)) {
        moveTo(timer->m_due);
        // Re-armed before the handler runs, as a platform timer keeps counting while it is handled.
        timer->m_due += timer->m_interval;
        // A new order number puts the timer behind others due at the same moment, so they take
        // turns.
        timer->m_order = s.nextOrder++;
        timer->m_onTimeout();
    }
    moveTo(target);
}

void Clock::setSimulatedTime(time_point time)
{
    ClockScheduler& s = ClockScheduler::instance();
    if (!s.simulated)
        return;
    // Due times move along with the clock: a timer with 5 s left still has 5 s left after a jump
    // of an hour.
    const auto shift = time - s.simulatedNow;
    for (ClockTimer* timer : s.timers)
        timer->m_due += shift;
    s.simulatedNow = time;
}

void Clock::useSystemClock()
{
    ClockScheduler& s = ClockScheduler::instance();
    s.simulated = false;
    for (ClockTimer* timer : s.timers)
        if (timer->m_active)
            timer->start(timer->m_interval);
}

bool Clock::simulated()
{
    return ClockScheduler::instance().simulated;
}

ClockTimer::ClockTimer(std::function<void()> onTimeout) : m_onTimeout(std::move(onTimeout))
{
    ClockScheduler::instance().timers.insert(this);
}

ClockTimer::~ClockTimer()
{
    ClockScheduler::instance().timers.erase(this);
}

void ClockTimer::start(std::chrono::milliseconds interval)
{
    ClockScheduler& s = ClockScheduler::instance();
    m_interval = interval;
    m_active = true;
    // Only the simulated clock uses the due time. A value set on the system clock is replaced when
    // simulate restarts the timer.
    m_due = s.simulatedNow + interval;
    m_order = s.nextOrder++;
    if (s.simulated) {
        if (m_qtimer)
            m_qtimer->stop();
        return;
    }
    if (!m_qtimer) {
        m_qtimer = std::make_unique<QTimer>();
        m_qtimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_qtimer.get(), &QTimer::timeout,
                         [this] { dispatchGuarded([this] { m_onTimeout(); }); });
    }
    m_qtimer->stop();
    // A QTimer with interval 0 would fire on every pass of the event loop, so the timer stays
    // active but unarmed.
    if (interval.count() > 0)
        m_qtimer->start(interval);
}

void ClockTimer::stop()
{
    m_active = false;
    if (m_qtimer)
        m_qtimer->stop();
}

bool ClockTimer::active() const
{
    return m_active;
}

} // namespace win

void GetLocalTime(SYSTEMTIME* time)
{
    if (time == nullptr)
        return;
    using namespace std::chrono;
    const auto now = win::Clock::now();
    // Rounding down keeps the milliseconds within 0 to 999 before 1970 too: -0.25 s becomes second
    // -1 and 750 ms.
    const std::time_t seconds = system_clock::to_time_t(
        time_point_cast<system_clock::duration>(floor<std::chrono::seconds>(now)));
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis = duration_cast<milliseconds>(now - floor<std::chrono::seconds>(now)).count();
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    time->wMilliseconds = static_cast<WORD>(millis);
}
