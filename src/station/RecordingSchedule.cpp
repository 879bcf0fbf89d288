// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/RecordingSchedule.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>

namespace {

constexpr int MinutesPerDay = 24 * 60;

std::tm localAt(win::Clock::time_point moment)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::floor<std::chrono::seconds>(moment)));
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// Monday 0 to Sunday 6, from tm_wday (Sunday 0).
int weekday(const std::tm& local)
{
    return (local.tm_wday + 6) % 7;
}

// "HH:MM" to minutes, 00:00 to 24:00; nothing for any other text.
std::optional<int> parseTime(const std::string& text)
{
    if (text.size() != 5 || text[2] != ':')
        return std::nullopt;
    for (const std::size_t i : {0u, 1u, 3u, 4u})
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    if (minutes > 59 || hours > 24 || (hours == 24 && minutes != 0))
        return std::nullopt;
    return hours * 60 + minutes;
}

std::string timeText(int minutes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return text;
}

// The spans' words: split at commas and blanks.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> result;
    std::string word;
    for (const char c : text) {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!word.empty())
                result.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        result.push_back(word);
    return result;
}

// The instant the local clock reads minute of the day of local (its date), as mktime finds it.
win::Clock::time_point instantOf(std::tm local, int minute)
{
    local.tm_hour = minute / 60;
    local.tm_min = minute % 60;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// The first second after from at which the zone's offset is that of to, found by halving.
win::Clock::time_point offsetChange(win::Clock::time_point from, win::Clock::time_point to)
{
    const long before = localAt(from).tm_gmtoff;
    while (to - from > std::chrono::seconds(1)) {
        const win::Clock::time_point middle =
            from + std::chrono::floor<std::chrono::seconds>((to - from) / 2);
        (localAt(middle).tm_gmtoff == before ? from : to) = middle;
    }
    return to;
}

} // namespace

const char* RecordingSchedule::DayName(int day)
{
    static const char* const names[Days] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};
    return day >= 0 && day < Days ? names[day] : "";
}

std::optional<std::string> RecordingSchedule::ParseDay(const std::string& text,
                                                       std::vector<Span>& spans)
{
    std::vector<Span> parsed;
    for (std::string word : words(text)) {
        // The en dash a user may type, or paste from the documentation.
        for (std::size_t at; (at = word.find("\xE2\x80\x93")) != std::string::npos;)
            word.replace(at, 3, "-");
        const std::size_t dash = word.find('-');
        const std::optional<int> start =
            dash == std::string::npos ? std::nullopt : parseTime(word.substr(0, dash));
        const std::optional<int> end =
            dash == std::string::npos ? std::nullopt : parseTime(word.substr(dash + 1));
        if (!start || !end || *start == MinutesPerDay)
            return "\"" + word + "\" is no span of the clock such as 07:00-19:00 (00:00 to 24:00)";
        if (*start == *end)
            return "\"" + word + "\" starts where it ends; 00:00-24:00 is the whole day";
        parsed.push_back({*start, *end});
    }
    spans = std::move(parsed);
    return std::nullopt;
}

std::string RecordingSchedule::DayText(const std::vector<Span>& spans)
{
    std::string text;
    for (const Span& span : spans) {
        if (!text.empty())
            text += ", ";
        text += timeText(span.start) + "-" + timeText(span.end);
    }
    return text;
}

void RecordingSchedule::SetDay(int day, std::vector<Span> spans)
{
    m_days.at(static_cast<std::size_t>(day)) = std::move(spans);
}

const std::vector<RecordingSchedule::Span>& RecordingSchedule::Day(int day) const
{
    return m_days.at(static_cast<std::size_t>(day));
}

bool RecordingSchedule::Records(win::Clock::time_point moment) const
{
    const std::tm local = localAt(moment);
    const int day = weekday(local);
    const int minute = local.tm_hour * 60 + local.tm_min;
    for (const Span& span : Day(day)) {
        const int end = span.end > span.start ? span.end : MinutesPerDay;
        if (minute >= span.start && minute < end)
            return true;
    }
    // What the day before's spans past midnight hold.
    for (const Span& span : Day((day + Days - 1) % Days))
        if (span.end < span.start && minute < span.end)
            return true;
    return false;
}

std::optional<win::Clock::time_point>
RecordingSchedule::NextChange(win::Clock::time_point from) const
{
    // Records changes only where the clock passes a span's start or end, or where summer time
    // sets it across one: each such moment is a start or end on one of the days around, or the
    // moment the zone's offset changes.
    const bool now = Records(from);
    std::vector<win::Clock::time_point> candidates;
    const std::tm today = localAt(from);
    std::optional<win::Clock::time_point> previousNoon;
    // Every day's starts and ends, each once: most weeks repeat the same few.
    std::set<int> boundaries;
    for (const std::vector<Span>& spans : m_days)
        for (const Span& span : spans) {
            boundaries.insert(span.start);
            boundaries.insert(span.end % MinutesPerDay);
        }
    for (int offset = -1; offset <= 8; ++offset) {
        std::tm date = today;
        date.tm_mday += offset;
        date.tm_hour = 12; // a time every day has, whatever summer time does
        date.tm_min = 0;
        date.tm_sec = 0;
        date.tm_isdst = -1;
        const win::Clock::time_point noon =
            std::chrono::system_clock::from_time_t(std::mktime(&date));
        if (previousNoon && localAt(*previousNoon).tm_gmtoff != date.tm_gmtoff)
            candidates.push_back(offsetChange(*previousNoon, noon));
        previousNoon = noon;
        for (const int minute : boundaries)
            candidates.push_back(instantOf(date, minute));
    }
    std::sort(candidates.begin(), candidates.end());
    for (const win::Clock::time_point candidate : candidates)
        if (candidate > from && Records(candidate) != now)
            return candidate;
    return std::nullopt;
}

bool RecordingSchedule::RecordsEver() const
{
    return std::any_of(m_days.begin(), m_days.end(),
                       [](const std::vector<Span>& spans) { return !spans.empty(); });
}
