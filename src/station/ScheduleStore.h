// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The recording schedule in the settings file: key "<program key>\Schedule" of the current
// user, with "Enabled" ("1" or "0") and one text per day, "Monday" to "Sunday", as
// RecordingSchedule reads them ("07:00-19:00, 22:00-06:00"; empty: not that day).

#include "station/RecordingSchedule.h"

#include <array>
#include <string>

struct StoredSchedule
{
    bool enabled = false;
    std::array<std::string, RecordingSchedule::Days> days; // the texts as stored
    RecordingSchedule schedule;                            // read from them when usable
    // Why an enabled schedule cannot be applied, for the user; "" when it can.
    std::string problem;

    bool Applies() const { return enabled && problem.empty(); }
};

class ScheduleStore
{
public:
    // programKey: the form store's program key, "Software\lapsecam".
    explicit ScheduleStore(std::string programKey);

    // The schedule as the settings file has it; off when the key is not there.
    StoredSchedule Read() const;
    // Writes the schedule; ERegistryException with the failing step when it cannot. The texts
    // are written as given: the caller has read them with RecordingSchedule::ParseDay.
    void Write(const StoredSchedule& stored) const;

    // For messages: the key below HKEY_CURRENT_USER.
    std::string KeyPath() const { return m_keyPath; }

private:
    std::string m_keyPath;
};
