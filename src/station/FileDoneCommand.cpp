// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/FileDoneCommand.h"

#include "platform/win/services/EventLog.h"
#include "platform/win/services/IoWorker.h"
#include "station/CommandWords.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace std::chrono;

// Runs the user's command once for a completed file, with the file's path as the last argument,
// and logs how it went. A Run lives in m_runs under its path from Queue until Ended, so an entry
// means waiting or running. FileDone queues, the I/O worker's turn leads to Start, and the
// process's signals lead to Output and Ended. The two timers lead to EndGroup, first with SIGTERM
// and then with SIGKILL. Ended parks the finished Run in m_ended, since it is called from a signal
// of the process that Run owns.
struct FileDoneCommand::Run
{
    std::string path;
    std::string name; // the file's name, for the lines of its output
    std::unique_ptr<QProcess> process;
    win::ClockTimer timeout;
    win::ClockTimer kill;
    bool running = false;
    bool again = false;    // the file was completed again while its command ran
    bool timedOut = false; // the command was ended for taking too long
    bool endedAtExit = false;
    qint64 group = 0;    // the process group, the command's process id
    int lines = 0;       // output lines logged
    int unlogged = 0;    // and those beyond LoggedLines
    QByteArray partLine; // output after the last newline
    steady_clock::time_point started;

    Run(std::function<void()> onTimeout, std::function<void()> onKill)
        : timeout(std::move(onTimeout)), kill(std::move(onKill))
    {
    }
};

namespace {

// "1 h", "90 s", "250 ms": how long a timeout is, for the log and the banner.
std::string durationText(milliseconds duration)
{
    // The largest unit that divides the duration exactly is used, so nothing is rounded: 90
    // minutes gives "90 min", 1500 ms stays "1500 ms".
    if (duration >= hours(1) && duration % hours(1) == milliseconds(0))
        return std::to_string(duration / hours(1)) + " h";
    if (duration >= minutes(1) && duration % minutes(1) == milliseconds(0))
        return std::to_string(duration / minutes(1)) + " min";
    if (duration >= seconds(1) && duration % seconds(1) == milliseconds(0))
        return std::to_string(duration / seconds(1)) + " s";
    return std::to_string(duration.count()) + " ms";
}

std::string nameOf(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

} // namespace

// m_self holds the object's address for weak pointers: once the object is gone they no longer
// lock, and a start still queued does nothing.
FileDoneCommand::FileDoneCommand(Banner banner)
    : m_banner(std::move(banner)), m_self(std::make_shared<FileDoneCommand*>(this))
{
}

FileDoneCommand::~FileDoneCommand()
{
    // After an earlier FinishAtExit, with nothing queued since, m_runs is empty and this returns
    // at once.
    FinishAtExit();
}

std::optional<std::string> FileDoneCommand::Split(const std::string& command, QStringList& words)
{
    return SplitCommandWords(command, words);
}

// The members change only after the split has succeeded, so a faulty command leaves the previous
// one in force. An empty command skips the split, which would refuse it, and stores no words.
std::optional<std::string> FileDoneCommand::SetCommand(const std::string& command,
                                                       milliseconds timeout)
{
    QStringList words;
    if (!command.empty())
        if (std::optional<std::string> wrong = Split(command, words))
            return wrong;
    m_command = command;
    m_words = words;
    m_timeout = timeout;
    return std::nullopt;
}

void FileDoneCommand::FileDone(const std::string& path)
{
    if (!Enabled())
        return;
    // Frees the runs that Ended set aside, so this must not be reached from inside a signal of one
    // of their processes.
    m_ended.clear();
    if (const auto found = m_runs.find(path); found != m_runs.end()) {
        Run& run = *found->second;
        // Still to start, it ships the file as it is then; running, it runs once more after.
        if (run.running && !std::exchange(run.again, true))
            qCInfo(lcRecording,
                   "The on-file-done command for %s is still running: it runs again for the "
                   "file once that one has ended",
                   path.c_str());
        return;
    }
    Queue(path);
}

void FileDoneCommand::Queue(const std::string& path)
{
    // The timers look the run up by path when they fire. The Run does not exist yet while its
    // callbacks are made, and one already erased is simply not found.
    const auto signal = [this, path](int signalNumber) {
        return [this, path, signalNumber] {
            if (const auto found = m_runs.find(path); found != m_runs.end())
                EndGroup(*found->second, signalNumber);
        };
    };
    auto run = std::make_unique<Run>(signal(SIGTERM), signal(SIGKILL));
    run->path = path;
    run->name = nameOf(path);
    // Entered before the worker gets its job, so that a second completion meanwhile finds the
    // entry and Busy is already true.
    m_runs[path] = std::move(run);
    // Behind what the I/O worker holds: the sync of the file just completed.
    win::IoWorker::instance().run([self = std::weak_ptr<FileDoneCommand*>(m_self), path] {
        // The weak pointer is locked in the posted call, not on the worker, so the object is
        // checked for at the moment it is used.
        win::IoWorker::instance().post([self, path] {
            if (const auto alive = self.lock())
                (*alive)->Start(path);
        });
    });
}

bool FileDoneCommand::Busy(const std::string& path) const
{
    return m_runs.count(path) != 0;
}

void FileDoneCommand::Start(const std::string& path)
{
    // The entry may have been cleared by FinishAtExit since the call was posted.
    const auto found = m_runs.find(path);
    if (found == m_runs.end() || found->second->running)
        return;
    Run& run = *found->second;
    run.running = true;
    run.again = false;
    run.timedOut = false;
    run.lines = 0;
    run.unlogged = 0;
    run.partLine.clear();
    run.started = steady_clock::now();
    run.process = std::make_unique<QProcess>();
    QProcess& process = *run.process;
    // Error output arrives in the same stream, so Output logs it too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own: a timeout ends what a shell in it started too, and Ctrl+C on the
    // terminal reaches only the program, which decides what becomes of the command.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // The reference to run stays valid because the Run owns the process and keeps its address when
    // its unique_ptr moves to m_ended.
    QObject::connect(&process, &QProcess::readyRead, &process, [this, &run] { Output(run); });
    QObject::connect(&process, &QProcess::finished, &process, [this, path] { Ended(path); });
    // QProcess emits no finished when a start fails, so that case has to reach Ended from here.
    // Other errors are left to finished.
    QObject::connect(&process, &QProcess::errorOccurred, &process,
                     [this, path](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             Ended(path);
                     });
    // The first word is the program. For sh -c 'script' _ the arguments are -c, the script and _,
    // and the path added next becomes the script's $1.
    QStringList arguments = m_words.mid(1);
    arguments.append(QString::fromStdString(path)); // one word, whatever it holds
    qCInfo(lcRecording, "Running the on-file-done command %s for %s", Program().c_str(),
           path.c_str());
    process.start(m_words.front(), arguments);
    // Kept because processId() is 0 once the process has ended, when Ended may still have to
    // signal the group. If the start failed, Ended has already run, and m_ended keeps run alive
    // for the lines below.
    run.group = process.processId();
    // A command that reads its standard input sees the end of it instead of waiting.
    process.closeWriteChannel();
    // Not when it could not start: that has been told already.
    if (run.running)
        run.timeout.start(m_timeout);
}

void FileDoneCommand::Output(Run& run)
{
    run.partLine += run.process->readAll();
    for (;;) {
        const qsizetype newline = run.partLine.indexOf('\n');
        // Text without a newline waits for more, until it reaches LongestLine and is cut there.
        if (newline < 0 && run.partLine.size() < LongestLine)
            break;
        const qsizetype length = newline < 0 ? LongestLine : std::min(newline, LongestLine);
        const QByteArray line = run.partLine.left(length);
        // The newline goes along with its line, even when it sits exactly at LongestLine;
        // otherwise an empty line would be logged next. A newline further on stays for the rest of
        // the line.
        run.partLine.remove(0, newline >= 0 && newline <= LongestLine ? length + 1 : length);
        if (run.lines < LoggedLines) {
            ++run.lines;
            qCInfo(lcRecording, "on-file-done %s: %s", run.name.c_str(), line.constData());
        } else {
            // Further lines are still taken from the buffer and counted, for the summary in Ended.
            ++run.unlogged;
        }
    }
}

void FileDoneCommand::Ended(const std::string& path)
{
    const auto found = m_runs.find(path);
    // A run that is gone or no longer running has been dealt with, so a second call does nothing.
    if (found == m_runs.end() || !found->second->running)
        return;
    Run& run = *found->second;
    QProcess& process = *run.process;
    run.running = false;
    run.timeout.stop();
    run.kill.stop();
    // What the command started may have missed the SIGTERM (a fork at that moment): the group
    // goes with the command that was ended.
    if ((run.timedOut || run.endedAtExit) && run.group > 0)
        ::kill(-static_cast<pid_t>(run.group), SIGKILL);
    // Picks up what arrived after the last readyRead.
    Output(run);
    if (!run.partLine.isEmpty()) {
        // Output holds back text without a newline; adding one gets the command's last words
        // logged.
        run.partLine.append('\n');
        Output(run);
    }
    if (run.unlogged > 0)
        qCInfo(lcRecording, "on-file-done %s: %d more lines of output not logged", run.name.c_str(),
               run.unlogged);

    const auto took = duration_cast<milliseconds>(steady_clock::now() - run.started);
    std::string failure;
    // The order matters: a command ended by our own signal also shows up as a crash exit, so the
    // timeout and the program's end are asked about first. They count as failures even if the
    // command caught SIGTERM and exited with 0.
    if (process.error() == QProcess::FailedToStart)
        failure = "it cannot be started: " + process.errorString().toStdString();
    else if (run.timedOut)
        failure = "it did not end within " + durationText(m_timeout) + " and was ended";
    else if (run.endedAtExit)
        failure = "it was still running " + durationText(ExitWait) +
                  " after the program was asked to end, and was ended";
    else if (process.exitStatus() == QProcess::CrashExit)
        failure = "it was ended by a signal";
    else if (process.exitCode() != 0)
        failure = "it ended with exit status " + std::to_string(process.exitCode());

    if (failure.empty()) {
        qCInfo(lcRecording, "The on-file-done command for %s succeeded in %s", path.c_str(),
               durationText(took).c_str());
        // One success takes down the failure shown, whichever file it was for.
        if (!m_failure.empty())
            Show("");
    } else {
        qCWarning(lcRecording, "The on-file-done command for %s failed: %s", path.c_str(),
                  failure.c_str());
        Show("the on-file-done command failed for " + nameOf(path) + ": " + failure);
    }

    const bool again = run.again;
    // The process goes later: this runs inside one of its signals.
    m_ended.push_back(std::move(found->second));
    // The old entry has to go before Queue puts a new Run under the same path.
    m_runs.erase(found);
    if (again)
        Queue(path);
}

void FileDoneCommand::Show(const std::string& failure)
{
    m_failure = failure;
    if (m_banner)
        m_banner(failure);
}

void FileDoneCommand::EndGroup(Run& run, int signalNumber)
{
    run.timeout.stop();
    if (!run.running || !run.process)
        return;
    const qint64 pid = run.process->processId();
    // Negating a pid of 0 for the kill below would address the program's own process group.
    if (pid <= 0)
        return;
    if (signalNumber == SIGTERM) {
        // At the program's end FinishAtExit has already logged the reason, and timedOut must stay
        // clear for Ended to name the right one.
        if (!run.endedAtExit) {
            run.timedOut = true;
            qCWarning(lcRecording,
                      "The on-file-done command for %s has run for %s: ending it (SIGTERM, "
                      "SIGKILL after %s)",
                      run.path.c_str(), durationText(m_timeout).c_str(),
                      durationText(KillGrace).c_str());
        }
        // Unless Ended stops this timer first, it calls back here with SIGKILL, which takes the
        // other branch.
        run.kill.start(KillGrace);
    } else {
        run.kill.stop();
    }
    ::kill(-static_cast<pid_t>(pid), signalNumber);
}

void FileDoneCommand::FinishAtExit()
{
    // No failure reaches the banner from here on, though Ended still logs them.
    m_banner = nullptr;
    if (m_runs.empty())
        return;
    // One deadline for all the commands together, not ExitWait for each.
    const steady_clock::time_point deadline = steady_clock::now() + ExitWait;
    const auto left = [deadline] {
        // Held at zero because waitForFinished takes -1 as waiting without limit.
        return std::max(milliseconds(0),
                        duration_cast<milliseconds>(deadline - steady_clock::now()));
    };
    // Starts what the I/O worker holds back, then waits; a file completed again runs again.
    while (!m_runs.empty() && left() > milliseconds(0)) {
        win::IoWorker::instance().drain();
        // The processes are collected first because waitForFinished can lead to Ended, which
        // erases from m_runs. The pointers stay valid, as m_ended keeps those processes until the
        // end of this method.
        std::vector<QProcess*> running;
        for (const auto& [path, run] : m_runs)
            if (run->running)
                running.push_back(run->process.get());
        // Nothing is running even after the drain, so there is nothing left to wait for.
        if (running.empty())
            break;
        // In turns, so that each is seen to end when it does.
        for (QProcess* process : running)
            process->waitForFinished(static_cast<int>(std::min(left(), milliseconds(50)).count()));
    }
    for (const auto& [path, run] : m_runs) {
        if (!run->running)
            continue;
        qCWarning(lcRecording,
                  "The on-file-done command for %s is still running as the program ends: "
                  "ending it",
                  path.c_str());
        // Set before EndGroup, which would otherwise record a timeout.
        run->endedAtExit = true;
        EndGroup(*run, SIGTERM);
    }
    // The first round waits up to KillGrace for each command to obey SIGTERM. The second collects
    // anew, sends SIGKILL to the groups still running and waits up to a second for each.
    for (const milliseconds wait : {KillGrace, milliseconds(0)}) {
        std::vector<QProcess*> running;
        for (const auto& [path, run] : m_runs)
            if (run->running)
                running.push_back(run->process.get());
        for (QProcess* process : running) {
            if (wait == milliseconds(0)) {
                ::kill(-static_cast<pid_t>(process->processId()), SIGKILL);
                process->waitForFinished(1000);
            } else {
                process->waitForFinished(static_cast<int>(wait.count()));
            }
        }
    }
    // What is left without running was queued but not started, for instance a repeat asked for
    // while the command ran.
    for (const auto& [path, run] : m_runs)
        if (!run->running)
            qCWarning(lcRecording,
                      "The on-file-done command for %s did not run: the program ended first",
                      path.c_str());
    // A start still posted finds no entry after this and returns.
    m_runs.clear();
    m_ended.clear();
}
