// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/FileHour.h"

#include <ctime>

FileHour::FileHour(int year, int month, int day, int hour)
    : m_key(((static_cast<long>(year) * 100 + month) * 100 + day) * 100 + hour)
{
}

FileHour FileHour::At(win::Clock::time_point moment)
{
    // localtime_r reads the zone once, not at every call: nothing touches the disk per frame.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::floor<std::chrono::seconds>(moment)));
    std::tm local{};
    localtime_r(&seconds, &local);
    return FileHour(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour);
}

bool FileHour::Holds(win::Clock::time_point frame) const
{
    return m_key >= 0 && (At(frame) == *this || At(frame - RollOverGrace) == *this);
}
