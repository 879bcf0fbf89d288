// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/vcl/SimulatedClock.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace testing_support {

// Ties the process's TZ variable and the program's clock to the object's life; times given as text
// are converted by mktime in whatever zone is then in force.
win::Clock::time_point SimulatedClock::parseLocal(const std::string& local)
{
    std::tm tm{};
    if (strptime(local.c_str(), "%Y-%m-%d %H:%M:%S", &tm) == nullptr)
        throw std::invalid_argument("bad time: " + local);
    // Lets mktime work out daylight saving: in Europe/Berlin, 12:00 on 2024-07-01 becomes 10:00
    // UTC.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

SimulatedClock::SimulatedClock(const std::string& local, const std::string& tz)
{
    if (const char* previous = std::getenv("TZ")) {
        m_hadTz = true;
        m_previousTz = previous;
    }
    setenv("TZ", tz.c_str(), 1);
    tzset();
    // Parsing has to follow tzset, or the text would be read in the previous zone.
    win::Clock::simulate(parseLocal(local));
}

SimulatedClock::~SimulatedClock()
{
    win::Clock::useSystemClock();
    if (m_hadTz)
        setenv("TZ", m_previousTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

void SimulatedClock::set(const std::string& local)
{
    win::Clock::setSimulatedTime(parseLocal(local));
}

} // namespace testing_support
