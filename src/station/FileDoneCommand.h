// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The command the user has run once an hourly file is complete (to ship it off the machine):
// split into words without a shell, the file's path added as one more word of its own. It runs
// beside the recording, once the I/O worker has synced what came before; its output goes to the
// event log, a failure or a timeout to the log and the banner until a command succeeds again. A
// file has at most one command running: completed again meanwhile, it runs once more after.

#include "platform/win/Clock.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QProcess;

class FileDoneCommand
{
public:
    static constexpr std::chrono::milliseconds DefaultTimeout = std::chrono::hours(1);
    // How long the program's end waits for commands still running before it ends them.
    static constexpr std::chrono::milliseconds ExitWait = std::chrono::seconds(10);
    // After SIGTERM, a command's process group has this long before SIGKILL.
    static constexpr std::chrono::milliseconds KillGrace = std::chrono::seconds(5);
    // Lines of a command's output logged for one file; the rest is counted.
    static constexpr int LoggedLines = 100;
    // Output without a newline is logged in pieces of this many bytes.
    static constexpr qsizetype LongestLine = 4096;
    // The banner's line for failed commands.
    static constexpr const char* BannerSource = "on-file-done";

    using Banner = std::function<void(const std::string& text)>;
    explicit FileDoneCommand(Banner banner);
    // The end of the program: waits ExitWait for the commands still to run, then ends them.
    ~FileDoneCommand();
    FileDoneCommand(const FileDoneCommand&) = delete;
    FileDoneCommand& operator=(const FileDoneCommand&) = delete;

    // The program and its arguments from command's text, split as a shell splits words
    // (SplitCommandWords: quotes, nothing expanded); the reason when it names no program.
    static std::optional<std::string> Split(const std::string& command, QStringList& words);
    // The command to run from now on ("" for none); the reason when it cannot be split.
    std::optional<std::string> SetCommand(const std::string& command,
                                          std::chrono::milliseconds timeout = DefaultTimeout);
    const std::string& Command() const { return m_command; }
    // The program the command runs, for the log: its arguments may hold a password or a token.
    std::string Program() const { return m_words.isEmpty() ? "" : m_words.front().toStdString(); }
    bool Enabled() const { return !m_words.isEmpty(); }
    std::chrono::milliseconds Timeout() const { return m_timeout; }

    // The file at path is complete: its command runs once the I/O worker has done what it holds.
    void FileDone(const std::string& path);
    // A command for path is still to run or running: the file must stay.
    bool Busy(const std::string& path) const;
    // Why the last command failed, as the banner shows it; "" after a success.
    const std::string& Failure() const { return m_failure; }

    // The window goes: nothing is shown any more.
    void DropBanner() { m_banner = nullptr; }
    // Waits up to ExitWait for every command to run and end, then ends those still running
    // (SIGTERM to their process group, SIGKILL after KillGrace) and logs them.
    void FinishAtExit();

private:
    struct Run;
    void Queue(const std::string& path);
    void Start(const std::string& path);
    void Output(Run& run);
    void Ended(const std::string& path);
    void Show(const std::string& failure);
    void EndGroup(Run& run, int signalNumber);

    Banner m_banner;
    std::string m_command;
    QStringList m_words;
    std::chrono::milliseconds m_timeout = DefaultTimeout;
    std::map<std::string, std::unique_ptr<Run>> m_runs; // by path: queued or running
    std::vector<std::unique_ptr<Run>> m_ended;          // not deleted inside their own signal
    std::string m_failure;
    std::shared_ptr<FileDoneCommand*> m_self; // what posted work finds this by while it lives
};
