// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/RunSchedule.h"

#include "capture/Videocap.h"
#include "platform/win/Window.h"
#include "platform/win/services/EventLog.h"

#include <ctime>
#include <utility>

using namespace std::chrono;

namespace {

// Cut down to the whole second first, so that 18:59:59.9 reads 18:59 and never 19:00.
std::string localText(win::Clock::time_point moment, const char* format)
{
    const std::time_t seconds = system_clock::to_time_t(
        time_point_cast<system_clock::duration>(floor<std::chrono::seconds>(moment)));
    std::tm local{};
    localtime_r(&seconds, &local);
    // strftime leaves the buffer undefined when the result does not fit, so a new format must stay
    // within 64 bytes, day and zone names included.
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// For the log: the date, the time and the zone, so that either side of summer time reads right.
std::string logTime(win::Clock::time_point moment)
{
    return localText(moment, "%Y-%m-%d %H:%M %Z");
}

} // namespace

RunSchedule::RunSchedule(TVideoCap& picture, std::function<void()> changeDue)
    : m_picture(picture), m_changeDue(std::move(changeDue)), m_timer([this] {
          // A change that fails is the roll-over's failure: it goes to the application's box.
          win::dispatchGuarded([this] {
              // One reading of the clock serves both the check and Refresh, so the two judge the
              // same moment.
              const win::Clock::time_point now = win::Clock::now();
              // Judged again on waking, since LongestWait may have cut the wait short of the
              // change.
              if (ChangeDue(now))
                  m_changeDue();
              else
                  Refresh(now);
          });
      })
{
}

// Only stores: the banner and the timer follow at the next Started or, during a pause, Refresh.
void RunSchedule::SetSchedule(std::optional<RecordingSchedule> schedule, std::string problem)
{
    m_schedule = std::move(schedule);
    m_problem = std::move(problem);
}

// Without a schedule every moment records.
bool RunSchedule::Records(win::Clock::time_point moment) const
{
    return !m_schedule || m_schedule->Records(moment);
}

bool RunSchedule::Started(win::Clock::time_point moment, const std::string& file, bool userStart)
{
    // Read before the flags are overwritten, to tell a resumed or continued pause from a new run.
    // RunEnded clears both flags, so a Started after it counts as new.
    const bool wasPaused = m_running && m_paused;
    m_running = true;
    m_paused = !Records(moment);
    const std::optional<win::Clock::time_point> next = NextChange(moment);
    // A roll-over during a pause logs nothing more, while a Start by the user is always answered
    // in the log.
    if (m_paused && (userStart || !wasPaused)) {
        qCInfo(lcRecording, "Paused by the schedule at %s until %s: no frames, no file",
               logTime(moment).c_str(),
               next ? logTime(*next).c_str() : "further notice (it records at no time)");
    } else if (!m_paused && wasPaused)
        qCInfo(lcRecording, "The schedule resumes the recording at %s, into %s",
               logTime(moment).c_str(), file.c_str());
    std::string banner;
    if (m_paused)
        banner = PausedText(moment, next);
    else if (!m_problem.empty())
        banner = "The recording schedule of the settings is not applied (" + m_problem +
                 "): recording around the clock";
    // Remembered so that Refresh touches the banner only when the text differs.
    m_shown = banner;
    m_picture.SetBannerText(BannerSource, banner);
    Arm(moment, next);
    return !m_paused;
}

void RunSchedule::Refresh(win::Clock::time_point moment)
{
    if (!m_running || !m_paused)
        return;
    const std::optional<win::Clock::time_point> next = NextChange(moment);
    // The text can change while the next change stays put: a pause until Monday 07:00 names the
    // day up to Sunday 07:00, and after that reads just "07:00".
    if (std::string text = PausedText(moment, next); text != m_shown) {
        m_shown = std::move(text);
        m_picture.SetBannerText(BannerSource, m_shown);
    }
    // Only a clock that was set moves the change: the timer runs on otherwise.
    if (next != m_next || !m_timer.active())
        Arm(moment, next);
}

void RunSchedule::RunEnded()
{
    // Both flags go, so that a pause at the next Start is logged as a new one.
    m_running = false;
    m_paused = false;
    m_timer.stop();
    m_shown.clear();
    m_picture.SetBannerText(BannerSource, "");
}

std::string RunSchedule::UntilText(win::Clock::time_point from, win::Clock::time_point until)
{
    // From 24 hours on, the time alone could be taken for an earlier day's, so the weekday is
    // added.
    return localText(until, until - from < hours(24) ? "%H:%M" : "%A %H:%M");
}

std::optional<win::Clock::time_point> RunSchedule::NextChange(win::Clock::time_point moment) const
{
    // Nothing comes back both without a schedule and with one that never changes; either way there
    // is no change to wait for.
    return m_schedule ? m_schedule->NextChange(moment) : std::nullopt;
}

std::string RunSchedule::PausedText(win::Clock::time_point moment,
                                    const std::optional<win::Clock::time_point>& next)
{
    // Called during a pause only, so no next change means the schedule never records.
    if (!next)
        return "Paused by the schedule, which records at no time of the week";
    return "Paused by the schedule until " + UntilText(moment, *next);
}

void RunSchedule::Arm(win::Clock::time_point moment,
                      const std::optional<win::Clock::time_point>& next)
{
    // Kept for Refresh, which arms again when the change it works out differs from this one.
    m_next = next;
    if (!next) {
        m_timer.stop();
        return;
    }
    // Rounded up: at the change itself, not the millisecond before it.
    const milliseconds wait = std::min(ceil<milliseconds>(*next - moment), LongestWait);
    // With 2.3 ms left the timer gets 3 ms; the lower bound keeps zero or a negative wait from
    // reaching it.
    m_timer.start(std::max(wait, milliseconds(1)));
}
