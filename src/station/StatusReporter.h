// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The running program's reports on itself, once a second: its state file for `lapsecam status`
// (rewritten on the I/O worker, never on the GUI thread) and, under a service manager, READY
// once recording has started, STATUS, and WATCHDOG only while frames reach the file, the
// schedule pauses the run, or the picture shows why they do not; a program whose frames stop with
// no reason shown is hung, and the manager restarts it.

#include "platform/win/Clock.h"
#include "platform/win/services/FileLock.h"
#include "platform/win/services/ServiceNotify.h"
#include "station/Profile.h"
#include "station/StationState.h"

#include <functional>
#include <memory>
#include <string>

class StatusReporter
{
public:
    using Snapshot = std::function<StationState()>;

    StatusReporter(Profile profile, win::ServiceNotify notify, Snapshot snapshot);
    ~StatusReporter(); // the state file goes with the lock
    StatusReporter(const StatusReporter&) = delete;
    StatusReporter& operator=(const StatusReporter&) = delete;

    // Reports now, then every second.
    void Begin();
    // The program is ending: the manager is told, nothing more is reported.
    void Ending();

    // Whether a service manager may hear WATCHDOG=1 for this state.
    static bool Healthy(const StationState& state, std::int64_t nowBootMs);

private:
    struct PendingWrite;

    void Report();
    void WriteState(const StationState& state);
    void Notify(const StationState& state);

    Profile m_profile;
    win::ServiceNotify m_notify;
    Snapshot m_snapshot;
    win::ClockTimer m_timer;
    win::FileLock m_lock;
    std::string m_lockProblem; // why the lock could not be had at the last report
    bool m_lockWarned = false; // and it was logged
    std::shared_ptr<PendingWrite> m_pending;
    bool m_readySent = false;
    bool m_watchdogQuiet = false; // WATCHDOG held back at the last report
    std::string m_lastStatus;
    std::string m_sendProblem; // the last failure to reach the manager, logged once
    bool m_ending = false;
};
