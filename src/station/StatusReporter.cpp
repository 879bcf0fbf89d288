// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/StatusReporter.h"

#include "platform/win/services/EventLog.h"
#include "platform/win/services/IoWorker.h"
#include "platform/win/services/PrivateFolder.h"
#include "platform/win/services/ReplaceFile.h"

#include <mutex>
#include <unistd.h>
#include <utility>

// The newest state not yet written: a worker held up by a slow disk writes only the newest once
// it can, never a queue of old ones.
struct StatusReporter::PendingWrite
{
    std::mutex Mutex;
    std::string Text;
    bool Queued = false;
    std::string Problem; // the last failure logged, so that it is logged once
    bool Closed = false; // the program is ending: a write still queued would outlive it
};

namespace {

std::string Holder(const Profile& profile)
{
    return "lapsecam, process " + std::to_string(::getpid()) +
           (profile.Named() ? ", profile " + profile.Name() : std::string());
}

// What systemctl status shows beside the unit.
std::string ServiceStatus(const StationState& state)
{
    if (!state.Recording)
        return "Stopped: " + state.Reason;
    if (state.Paused)
        return state.Reason;
    if (!state.Reason.empty())
        return "Not recording: " + state.Reason;
    return "Recording into " + state.File + ", " + std::to_string(state.FramesThisHour) +
           " frames this hour";
}

// A status text is one line of the protocol.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

StatusReporter::StatusReporter(Profile profile, win::ServiceNotify notify, Snapshot snapshot)
    : m_profile(std::move(profile)), m_notify(std::move(notify)), m_snapshot(std::move(snapshot)),
      m_timer([this] { Report(); }), m_pending(std::make_shared<PendingWrite>())
{
}

StatusReporter::~StatusReporter()
{
    m_timer.stop();
    {
        const std::lock_guard<std::mutex> lock(m_pending->Mutex);
        m_pending->Closed = true;
    }
    // Before the lock goes: a copy that takes it next writes its own file.
    if (m_lock.holds())
        ::unlink(m_profile.StatusFile().c_str());
}

void StatusReporter::Begin()
{
    if (m_notify.active() && m_notify.watchdogInterval().count() > 0)
        qCInfo(lcRecording, "The service manager's watchdog wants a sign of life every %lld ms",
               static_cast<long long>(m_notify.watchdogInterval().count() / 1000));
    m_timer.start(std::chrono::milliseconds(StateRewriteMs));
    Report();
}

void StatusReporter::Ending()
{
    if (std::exchange(m_ending, true))
        return;
    m_timer.stop();
    if (const win::Result sent = m_notify.send("STOPPING=1"); !sent)
        qCWarning(lcRecording, "%s", sent.error().c_str());
}

bool StatusReporter::Healthy(const StationState& state, std::int64_t nowBootMs)
{
    // Stopped by the user, or failing with the cause on the picture: not hung.
    return !state.Recording || state.Paused || !state.Reason.empty() ||
           FramesKeepComing(state, nowBootMs, 0, true);
}

void StatusReporter::Report()
{
    if (m_ending)
        return;
    if (!m_lock.holds()) {
        std::string problem;
        if (const win::Result folder = win::makePrivateFolder(Profile::StateFolder()); !folder) {
            problem = folder.error();
        } else {
            m_lock = win::FileLock(m_profile.RunLockFile(), Holder(m_profile));
            if (m_lock.heldByAnother())
                problem = "another copy of this profile reports its state (" +
                          (m_lock.otherHolder().empty() ? std::string("starting")
                                                        : m_lock.otherHolder()) +
                          ")";
            else if (!m_lock.holds())
                problem = m_lock.result().error();
        }
        // lapsecam status holds the lock for a moment while it looks: only a problem met at two
        // reports in a row is one.
        if (m_lock.holds() && m_lockWarned)
            qCInfo(lcRecording, "The state for lapsecam status is reported again");
        if (m_lock.holds())
            m_lockWarned = false;
        if (!problem.empty() && problem == m_lockProblem && !m_lockWarned) {
            qCWarning(lcRecording, "No state for lapsecam status is reported: %s", problem.c_str());
            m_lockWarned = true;
        }
        m_lockProblem = problem;
    }
    StationState state = m_snapshot();
    state.Pid = ::getpid();
    state.Profile = m_profile.Name();
    state.WrittenBootMs = BootClockMs();
    if (m_lock.holds())
        WriteState(state);
    Notify(state);
}

void StatusReporter::WriteState(const StationState& state)
{
    {
        const std::lock_guard<std::mutex> lock(m_pending->Mutex);
        m_pending->Text = StationStateText(state);
        if (std::exchange(m_pending->Queued, true))
            return;
    }
    win::IoWorker::instance().run([pending = m_pending, path = m_profile.StatusFile()] {
        std::string text;
        {
            const std::lock_guard<std::mutex> lock(pending->Mutex);
            pending->Queued = false;
            if (pending->Closed)
                return;
            text = std::move(pending->Text);
        }
        const win::Result written = win::replaceFile(path, text);
        const std::lock_guard<std::mutex> lock(pending->Mutex);
        // The program ended while this was written: no state may outlive it.
        if (pending->Closed) {
            ::unlink(path.c_str());
            return;
        }
        const std::string problem = written ? std::string() : written.error();
        if (problem != pending->Problem && !problem.empty())
            qCWarning(lcRecording, "The state for lapsecam status is not written: %s",
                      problem.c_str());
        pending->Problem = problem;
    });
}

void StatusReporter::Notify(const StationState& state)
{
    if (!m_notify.active())
        return;
    std::string message;
    // Once recording has started: before, systemd's start is not over.
    if (state.Recording && !m_readySent) {
        message += "READY=1\n";
        m_readySent = true;
        qCInfo(lcRecording, "Told the service manager that recording has started");
    }
    if (const std::string status = OneLine(ServiceStatus(state)); status != m_lastStatus) {
        message += "STATUS=" + status + "\n";
        m_lastStatus = status;
    }
    if (m_notify.watchdogInterval().count() > 0) {
        const bool healthy = Healthy(state, BootClockMs());
        if (healthy)
            message += "WATCHDOG=1\n";
        if (!healthy && !m_watchdogQuiet)
            qCCritical(lcRecording,
                       "No frame has reached %s for three intervals and no reason is known: "
                       "the service manager's watchdog is no longer told the program is alive",
                       state.File.c_str());
        else if (healthy && m_watchdogQuiet)
            qCInfo(lcRecording, "Frames reach the file again: the watchdog hears from us again");
        m_watchdogQuiet = !healthy;
    }
    if (message.empty())
        return;
    const win::Result sent = m_notify.send(message);
    const std::string problem = sent ? std::string() : sent.error();
    if (!problem.empty() && problem != m_sendProblem)
        qCWarning(lcRecording, "The service manager is not told how the program does: %s",
                  problem.c_str());
    m_sendProblem = problem;
}
