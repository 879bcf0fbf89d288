// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The local clock hour an hourly file is named for, and whether a frame taken at a given moment
// belongs in it. The hour timer counts elapsed time; this follows the wall clock, so that a file
// is left as soon as the clock is set or stepped into another hour.

#include "platform/win/Clock.h"

#include <chrono>

class FileHour
{
public:
    // The roll-over at hh:01:01 leaves the first minute and second of an hour to the previous
    // hour's file; two seconds more cover the hour timer's own lateness (the fraction of a second
    // Start read, and the time Start takes), so that it stays the one to roll over on time.
    static constexpr std::chrono::seconds RollOverGrace{63};

    FileHour() = default;
    FileHour(int year, int month, int day, int hour);
    // The local hour that moment falls in.
    static FileHour At(win::Clock::time_point moment);

    // A frame taken at moment goes into this hour's file: it falls in the hour, or in the grace
    // after it. In the hour that comes twice when summer time ends, both are the same file.
    bool Holds(win::Clock::time_point frame) const;

    bool operator==(const FileHour&) const = default;

private:
    long m_key = -1; // YYYYMMDDHH; -1 holds nothing
};
