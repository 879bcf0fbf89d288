// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The schedule's side of a run: whether the run takes frames now or is paused until the
// schedule's next span, the banner's line while it is paused, one log line at each change, and a
// timer that calls the window at the moment of the next change. Frames are judged by the wall
// clock at every tick as well, so a clock that is set or stepped is followed at the next frame.

#include "platform/win/Clock.h"
#include "station/RecordingSchedule.h"

#include <functional>
#include <optional>
#include <string>

class TVideoCap;

class RunSchedule
{
public:
    static constexpr const char* BannerSource = "schedule";
    // A schedule's timer looks again at least this often, for a clock that was set meanwhile.
    static constexpr std::chrono::milliseconds LongestWait = std::chrono::hours(1);

    // changeDue is called by the timer when the run should pause or resume now.
    RunSchedule(TVideoCap& picture, std::function<void()> changeDue);

    // The schedule to follow from the next Start on; none records around the clock. problem
    // says why a schedule of the settings is not applied; it is shown while the run records.
    void SetSchedule(std::optional<RecordingSchedule> schedule, std::string problem = "");
    const std::optional<RecordingSchedule>& Schedule() const { return m_schedule; }

    // Whether a frame at moment is taken: always without a schedule.
    bool Records(win::Clock::time_point moment) const;
    // The run is paused by the schedule.
    bool Paused() const { return m_paused; }
    // The banner's line of the schedule: while paused, "Paused by the schedule until 07:00".
    const std::string& Shown() const { return m_shown; }
    // Whether the run should pause or resume at moment.
    bool ChangeDue(win::Clock::time_point moment) const
    {
        return m_running && Records(moment) == m_paused;
    }

    // A Start (by the user, a roll-over or the schedule) at moment; whether it records or is
    // paused. userStart: a new run, not a roll-over within one.
    bool Started(win::Clock::time_point moment, const std::string& file, bool userStart);
    // A paused run looked at again at moment (a frame tick): the banner follows a clock that
    // was set.
    void Refresh(win::Clock::time_point moment);
    // The run has ended: the banner and the timer go.
    void RunEnded();

    // "07:00", or "Monday 07:00" when the moment is a day or more after from.
    static std::string UntilText(win::Clock::time_point from, win::Clock::time_point until);
    // The banner's text while paused at moment, the schedule's next change being next.
    static std::string PausedText(win::Clock::time_point moment,
                                  const std::optional<win::Clock::time_point>& next);

private:
    std::optional<win::Clock::time_point> NextChange(win::Clock::time_point moment) const;
    // The timer calls at next (or within LongestWait, whichever is first).
    void Arm(win::Clock::time_point moment, const std::optional<win::Clock::time_point>& next);

    TVideoCap& m_picture;
    std::function<void()> m_changeDue;
    std::optional<RecordingSchedule> m_schedule;
    std::string m_problem;
    bool m_running = false;
    bool m_paused = false;
    std::string m_shown;                          // the banner's text
    std::optional<win::Clock::time_point> m_next; // the change the timer is armed for
    win::ClockTimer m_timer;
};
