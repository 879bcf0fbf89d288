// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The times of the week to record: for each day, spans of the local clock such as
// "07:00-19:00, 22:00-06:00". A span whose end is not after its start runs past midnight into
// the next day. Moments are judged by the local clock as it reads then, as the hourly names are.

#include "platform/win/Clock.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

class RecordingSchedule
{
public:
    // Minutes since local midnight; an end of 1440 is 24:00.
    struct Span
    {
        int start = 0;
        int end = 0;
        bool operator==(const Span&) const = default;
    };
    static constexpr int Days = 7; // Monday first

    // "Monday" to "Sunday".
    static const char* DayName(int day);

    // The day's spans from their text: "HH:MM-HH:MM" separated by commas or blanks; empty text
    // records nothing that day. The reason, naming the span, when the text is no such list.
    static std::optional<std::string> ParseDay(const std::string& text, std::vector<Span>& spans);
    // The text ParseDay reads back: "07:00-19:00, 22:00-06:00".
    static std::string DayText(const std::vector<Span>& spans);

    void SetDay(int day, std::vector<Span> spans);
    const std::vector<Span>& Day(int day) const;

    // A frame at moment is taken: it falls into a span of its day, or into the part after
    // midnight of a span of the day before.
    bool Records(win::Clock::time_point moment) const;
    // The first moment after from at which Records changes, within the next eight days; none
    // when it never changes (every day alike and whole, or empty).
    std::optional<win::Clock::time_point> NextChange(win::Clock::time_point from) const;
    // Whether any day has a span.
    bool RecordsEver() const;

    bool operator==(const RecordingSchedule&) const = default;

private:
    std::array<std::vector<Span>, Days> m_days;
};
