// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/ScheduleStore.h"

#include "platform/vcl/Exception.h"
#include "platform/vcl/StringUtils.h"
#include "platform/vcl/TRegistry.h"
#include "platform/win/RegistryHive.h"

#include <utility>

namespace {

// Loads the recording schedule from its registry key and saves it there, one text value per day
// beside the on/off value. Read reports trouble in the returned schedule's problem, so that its
// caller gets a result to show; Write throws instead. The day texts are parsed on reading only,
// and are written as they come.
const char* const EnabledValue = "Enabled";

} // namespace

ScheduleStore::ScheduleStore(std::string programKey)
    : m_keyPath(std::move(programKey) + "\\Schedule")
{
}

StoredSchedule ScheduleStore::Read() const
{
    StoredSchedule stored;
    vcl::TRegistry registry;
    if (!registry.OpenKeyReadOnly("\\" + m_keyPath))
        return stored;
    try {
        // The texts are read before anything is judged, so they are in the result even when the
        // schedule is off or a day does not parse.
        for (int day = 0; day < RecordingSchedule::Days; ++day)
            stored.days[static_cast<std::size_t>(day)] =
                registry.ReadString(RecordingSchedule::DayName(day));
        const std::string enabled =
            registry.ValueExists(EnabledValue) ? registry.ReadString(EnabledValue) : "0";
        // Any other text counts as enabled with a problem, so Applies() is false and the user is
        // told why, rather than the schedule passing for switched off.
        if (enabled != "0" && enabled != "1") {
            stored.enabled = true;
            stored.problem = "\"Enabled\" is \"" + enabled + "\", not 1 or 0";
            return stored;
        }
        stored.enabled = enabled == "1";
        // The texts of a schedule that is off are not parsed, so a mistake in them raises no
        // problem.
        if (!stored.enabled)
            return stored;
        // The first bad day ends the reading with the days before it already set: check Applies()
        // before using the schedule.
        for (int day = 0; day < RecordingSchedule::Days; ++day) {
            const char* name = RecordingSchedule::DayName(day);
            if (!registry.ValueExists(name)) {
                stored.problem = std::string(name) + " is missing (empty records nothing that day)";
                return stored;
            }
            std::vector<RecordingSchedule::Span> spans;
            if (const std::optional<std::string> wrong = RecordingSchedule::ParseDay(
                    stored.days[static_cast<std::size_t>(day)], spans)) {
                stored.problem = std::string(name) + ": " + *wrong;
                return stored;
            }
            stored.schedule.SetDay(day, std::move(spans));
        }
    } catch (const vcl::Exception& e) {
        stored.enabled = true;
        stored.problem = e.Message();
    }
    return stored;
}

void ScheduleStore::Write(const StoredSchedule& stored) const
{
    // Opened before the key and the values are written, as the commit below covers them.
    win::RegistryHive::Batch batch(win::RegistryHive::currentUser());
    vcl::TRegistry registry;
    if (!registry.OpenKey("\\" + m_keyPath, true))
        throw vcl::ERegistryException(vcl::Format("Failed to create key %s", m_keyPath.c_str()));
    registry.WriteString(EnabledValue, stored.enabled ? "1" : "0");
    for (int day = 0; day < RecordingSchedule::Days; ++day)
        registry.WriteString(RecordingSchedule::DayName(day),
                             stored.days[static_cast<std::size_t>(day)]);
    if (const win::Result written = batch.commit(); !written)
        throw vcl::ERegistryException("Cannot write the schedule into the settings file: " +
                                      written.error());
}
