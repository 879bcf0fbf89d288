// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Sets the process's local time zone (TZ) for a test's scope and puts back the one before.

#include <cstdlib>
#include <ctime>
#include <string>

namespace testing_support {

class LocalZone
{
public:
    explicit LocalZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~LocalZone()
    {
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    std::string m_old;
};

} // namespace testing_support
