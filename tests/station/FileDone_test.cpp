// SPDX-License-Identifier: GPL-2.0-or-later
// The on-file-done command: run once for each completed file with its path as one argument of
// its own, never through a shell; failures and timeouts on the banner and in the log; a file
// whose command still runs is kept by the rotation; commands still running at the end.
#include "support/station/StationTest.h"

#include "platform/vcl/TRegistry.h"
#include "platform/win/services/IoWorker.h"
#include "station/FileDoneCommand.h"
#include "support/vcl/EventLogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;
using testing_support::EventLogCapture;
using testing_support::StationTest;

namespace {

// Runs the event loop (and what the I/O worker posts) until done() or 20 s have passed.
bool waitUntil(const std::function<bool()>& done)
{
    // This limit is measured in real time, not on the clock that advance() moves. Reaching it
    // gives false rather than a test failure, so callers wrap the call in ASSERT_TRUE or
    // EXPECT_TRUE.
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 20000)
            return false;
        win::IoWorker::instance().drain();
        // The 20 is an upper bound in milliseconds: the call returns sooner when no event is
        // pending, so done() is polled rather than waited on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A file that cannot be opened gives no lines, just as an empty one does, so a test may poll this
// before its command has created the file.
std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// sh's single quotes around a path, for a script's text.
std::string quoted(const std::string& path)
{
    // Nothing inside the path is escaped, so it must not hold a single quote itself.
    return "'" + path + "'";
}

TEST(FileDoneCommandSplitTest, SplitsAsAShellWouldButRunsNone)
{
    // Split returns false when the text is usable and fills words. The list is reused from call to
    // call, and the exact comparisons show that earlier words do not stay in it.
    QStringList words;
    EXPECT_FALSE(FileDoneCommand::Split("rclone copy --verbose", words));
    EXPECT_EQ(words, (QStringList{"rclone", "copy", "--verbose"}));
    // The outer single quotes go and the double quotes within them stay, so sh gets its script as
    // one word. The closing _ takes the place of $0, which leaves $1 for a path added after it.
    EXPECT_FALSE(FileDoneCommand::Split("sh -c 'rsync -a -- \"$1\" host:cam/' _", words));
    EXPECT_EQ(words, (QStringList{"sh", "-c", "rsync -a -- \"$1\" host:cam/", "_"}));
    EXPECT_FALSE(FileDoneCommand::Split("ship $(rm -rf ~); x", words));
    EXPECT_EQ(words, (QStringList{"ship", "$(rm", "-rf", "~);", "x"})) << "nothing is expanded";
    // Blank text and a pair of quotes around nothing are both refused, as neither names a program.
    for (const char* none : {"", "   ", "''"})
        EXPECT_TRUE(FileDoneCommand::Split(none, words)) << '"' << none << '"';
}

class FileDoneTest : public StationTest
{
protected:
    ~FileDoneTest() override
    {
        // The form goes first, while the command line and the event capture still exist. The
        // command line outlives a single test, so without the reset it would carry over into the
        // next one.
        destroyForm();
        CommandLineOnFileDone.reset();
    }

    std::string path(const std::string& name) const { return places.root() / name; }
    std::string banner() { return form().VideoCap1->BannerText(); }
    // Call this before createForm(), as the settings are expected to be in place when the form is
    // made. A failed ASSERT here leaves this helper but does not stop the test that called it.
    void writeSetting(const char* name, const std::string& value)
    {
        vcl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\Software\\lapsecam\\On file done", true));
        registry.WriteString(name, value);
    }
    // This asks about the file named in EdFile, which suits a test that has just pressed Stop.
    // After a roll-over the field names the new hour, so those tests pass the completed file's
    // path to Busy() themselves.
    bool commandsDone() { return !form().FileDone().Busy(form().EdFile->Text()); }

    EventLogCapture events;
};

TEST_F(FileDoneTest, RunsOnceForEachCompletedFileWithItsPathAsOneArgument)
{
    // A folder with blanks, quotes and a shell's command substitution in its name: the path
    // reaches the command as it is, and nothing in it is run.
    const std::string folder = path("video $(touch PWNED); 'x' \"y\"/");
    const std::string list = path("list");
    // The words after the script become its parameters: the list is $0 and the completed file's
    // path, added last, is $1. Appending with >> lets several runs share one list.
    CommandLineOnFileDone = "sh -c 'printf \"%s\\n\" \"$1\" >> \"$0\"' " + quoted(list);
    TMainForm& f = createForm("2024-03-05 07:45:10");
    f.EdFolder->SetText(folder);
    click(f.BtStart);
    // The clock reaches 10:45:10, so the roll-overs complete hours 07, 08 and 09 and Stop
    // completes 10. The second recording completes 10 again, which makes five runs for four names.
    advance(3h); // roll-overs at 08:01:01, 09:01:01 and 10:01:01
    click(f.BtStop);
    click(f.BtStart); // the same hour again, completed by closing the window
    advance(1s);      // while the command for Stop's file may still run
    f.Close();
    destroyForm(); // waits for the commands still to run

    // Commands of different files may run side by side, in any order.
    EXPECT_THAT(linesOf(list),
                UnorderedElementsAre(folder + "20240305_07.AVI", folder + "20240305_08.AVI",
                                     folder + "20240305_09.AVI", folder + "20240305_10.AVI",
                                     folder + "20240305_10.AVI"));
    // A touch that did run would leave PWNED in its working directory, so the current directory is
    // checked as well as the test's folder.
    EXPECT_FALSE(std::filesystem::exists(path("PWNED")));
    EXPECT_FALSE(std::filesystem::exists("PWNED"));
    EXPECT_THAT(events.containing("succeeded in"), SizeIs(5));
    EXPECT_THAT(events.containing("failed"), IsEmpty());
}

TEST_F(FileDoneTest, ItsOutputGoesToTheLogLineByLine)
{
    // The second echo writes to stderr, so the two expectations cover both output streams.
    CommandLineOnFileDone = "sh -c 'echo shipping \"$1\"; echo done >&2' _";
    TMainForm& f = createForm("2024-03-05 07:45:10");
    click(f.BtStart);
    click(f.BtStop);
    ASSERT_TRUE(waitUntil([&] { return commandsDone(); }));
    EXPECT_THAT(
        events.containing("on-file-done 20240305_07.AVI: shipping " + video() + "20240305_07.AVI"),
        SizeIs(1));
    EXPECT_THAT(events.containing("on-file-done 20240305_07.AVI: done"), SizeIs(1));
}

struct FailureCase
{
    const char* name;
    // A piece of shell script, set between braces in the command line; its result becomes the exit
    // status of sh.
    const char* command;
    const char* failure;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailingCommandTest : public FileDoneTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(FailingCommandTest, IsLoggedAndShownUntilTheNextSuccess)
{
    const FailureCase& c = GetParam();
    // Fails until the flag file is there.
    const std::string flag = path("flag");
    // The flag's path is $0. While it is missing, test fails and the case's command runs; once it
    // exists, sh ends with status 0 and the command counts as a success.
    CommandLineOnFileDone =
        std::string("sh -c 'test -e \"$0\" || { ") + c.command + "; }' " + quoted(flag);
    TMainForm& f = createForm("2024-03-05 07:45:10");
    click(f.BtStart);
    advance(16min); // the roll-over at 08:01:01 completes 20240305_07.AVI
    ASSERT_TRUE(waitUntil([&] { return !form().FileDone().Busy(video() + "20240305_07.AVI"); }));
    const std::string shown =
        std::string("the on-file-done command failed for 20240305_07.AVI: ") + c.failure;
    EXPECT_THAT(banner(), HasSubstr(shown));
    EXPECT_THAT(events.containing("The on-file-done command for " + video() +
                                  "20240305_07.AVI failed: " + c.failure),
                SizeIs(1));
    // The clock is now at 09:01:10, past the next roll-over. Hour 08 fails too, and its name takes
    // the place of 07 on the banner.
    advance(1h);
    ASSERT_TRUE(waitUntil([&] { return !form().FileDone().Busy(video() + "20240305_08.AVI"); }));
    EXPECT_THAT(banner(), HasSubstr("failed for 20240305_08.AVI")) << "until a success";

    // The temporary stream closes at the end of this statement, so the flag exists before the
    // roll-over that completes hour 09.
    std::ofstream(flag).put('\n');
    advance(1h);
    ASSERT_TRUE(waitUntil([&] { return !form().FileDone().Busy(video() + "20240305_09.AVI"); }));
    EXPECT_EQ(banner(), "");
    EXPECT_TRUE(f.Timer1->Enabled()) << "the recording went on throughout";
}

// In the last case sh itself starts and reports the missing program as status 127. A command that
// cannot be started at all has its own test below.
INSTANTIATE_TEST_SUITE_P(
    Commands, FailingCommandTest,
    ::testing::Values(FailureCase{"ExitStatus", "false", "it ended with exit status 1"},
                      FailureCase{"Signal", "kill -9 $$", "it was ended by a signal"},
                      FailureCase{"NoSuchProgram", "/nonexistent/ship",
                                  "it ended with exit status 127"}));

TEST_F(FileDoneTest, AProgramThatCannotBeStartedIsAFailure)
{
    CommandLineOnFileDone = "/nonexistent/ship --to cam";
    TMainForm& f = createForm("2024-03-05 07:45:10");
    click(f.BtStart);
    click(f.BtStop);
    ASSERT_TRUE(waitUntil([&] { return commandsDone(); }));
    EXPECT_THAT(banner(), HasSubstr("failed for 20240305_07.AVI: it cannot be started"));
    EXPECT_THAT(events.containing("failed: it cannot be started"), SizeIs(1));
}

TEST_F(FileDoneTest, AHangingCommandIsEndedAfterTheTimeoutOfTheSettings)
{
    const std::string pidFile = path("pid");
    // $$ is the shell's process id. The sleep runs as its child, without exec, so ending the sleep
    // alone would let the shell go on and log "never".
    writeSetting("Command", "sh -c 'echo $$ > \"$0\"; sleep 600; echo never' " + quoted(pidFile));
    writeSetting("TimeoutSeconds", "2");
    TMainForm& f = createForm("2024-03-05 07:45:10");
    EXPECT_EQ(f.FileDone().Timeout(), 2s);
    click(f.BtStart);
    click(f.BtStop);
    // The redirection creates the file before echo writes to it, so existence alone would not mean
    // the id can be read.
    ASSERT_TRUE(waitUntil([&] {
        return std::filesystem::exists(pidFile) && std::filesystem::file_size(pidFile) > 0;
    }));
    advance(1s);
    EXPECT_TRUE(f.FileDone().Busy(video() + "20240305_07.AVI"));
    advance(1s); // the timeout, on the clock of every timer
    ASSERT_TRUE(waitUntil([&] { return commandsDone(); }));
    EXPECT_THAT(banner(), HasSubstr("failed for 20240305_07.AVI: it did not end within 2 s"));
    EXPECT_THAT(events.containing("has run for 2 s: ending it"), SizeIs(1));
    EXPECT_THAT(events.containing("on-file-done 20240305_07.AVI: never"), IsEmpty());
    // The shell's own child went with its group.
    const pid_t shell = std::stoi(linesOf(pidFile).at(0));
    // A negative id addresses the whole process group, and signal 0 only tests whether it exists.
    // The check is repeated because ended processes may take a moment to disappear.
    EXPECT_TRUE(waitUntil([&] { return ::kill(-shell, 0) != 0; }));
}

TEST_F(FileDoneTest, ATimeoutThatIsNoNumberIsToldAndTheDefaultUsed)
{
    writeSetting("Command", "true");
    writeSetting("TimeoutSeconds", "soon");
    TMainForm& f = createForm();
    EXPECT_EQ(f.FileDone().Timeout(), 1h);
    EXPECT_THAT(dialogs.texts(), ElementsAre(HasSubstr("\"TimeoutSeconds\" is \"soon\"")));
    // A bad timeout does not switch the command off.
    EXPECT_TRUE(f.FileDone().Enabled());
}

TEST_F(FileDoneTest, TheCommandLineWinsOverTheSettings)
{
    writeSetting("Command", "settings-ship");
    CommandLineOnFileDone = "line-ship --fast";
    EXPECT_EQ(createForm().FileDone().Command(), "line-ship --fast");
}

TEST_F(FileDoneTest, AFileCompletedAgainWhileItsCommandRunsRunsOnceMoreAfterIt)
{
    const std::string list = path("list");
    // Each run writes its start line, then waits for the .go file before writing its end line, so
    // the test decides when the first run may finish.
    CommandLineOnFileDone = "sh -c 'echo \"start $1\" >> \"$0\"; while [ ! -e \"$0.go\" ]; do "
                            "sleep 0.05; done; echo \"end $1\" >> \"$0\"' " +
                            quoted(list);
    TMainForm& f = createForm("2024-03-05 07:45:10");
    const std::string file = video() + "20240305_07.AVI";
    // The first pass waits until the command has really started. The next two complete the same
    // file while it runs, and together they lead to one further run, not two.
    for (int i = 0; i < 3; ++i) {
        click(f.BtStart);
        click(f.BtStop);
        ASSERT_TRUE(waitUntil([&] { return !linesOf(list).empty(); }));
    }
    EXPECT_THAT(events.containing("is still running: it runs again"), SizeIs(1));
    std::ofstream(list + ".go").put('\n');
    ASSERT_TRUE(waitUntil([&] { return !f.FileDone().Busy(file); }));
    // The strict order shows that the second run began after the first had ended.
    EXPECT_THAT(linesOf(list),
                ElementsAre("start " + file, "end " + file, "start " + file, "end " + file));
}

TEST_F(FileDoneTest, TheRotationKeepsAFileWhoseCommandRunsAndDeletesTheNextOldestInstead)
{
    installTestPattern();
    const std::string go = path("go");
    // Only the first hour's command waits.
    CommandLineOnFileDone = "sh -c 'case \"$1\" in *_07.AVI) while [ ! -e \"$0\" ]; do "
                            "sleep 0.05; done;; esac' " +
                            quoted(go);
    // This is 48 hours, while the test moves the clock by a little over 24; the default of one
    // hour would end the waiting command early.
    writeSetting("TimeoutSeconds", "172800"); // the waiting command is not ended meanwhile
    TMainForm& f = createForm("2024-03-05 07:45:10");
    f.EdCap->SetText("600000");
    f.MaxFiles->SetValue(24);
    click(f.BtStart);
    advance(16min + 30s); // 08:01:40
    // Hour by hour to 2024-03-06 07:01:40, the 24th roll-over, each hour's command done.
    for (int hour = 0; hour < 23; ++hour) {
        // The last entry is the file now being recorded, so the one before it was completed by the
        // latest roll-over. In the first pass that is the waiting hour 07, hence the exception for
        // hour 0.
        const std::string previous = f.RecordedFiles()[f.RecordedFiles().Count() - 2];
        ASSERT_TRUE(waitUntil([&] { return !f.FileDone().Busy(previous) || hour == 0; }));
        advance(1h);
    }
    const std::string first = video() + "20240305_07.AVI";
    const std::string second = video() + "20240305_08.AVI";
    ASSERT_TRUE(f.FileDone().Busy(first));
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_THAT(events.containing("Kept " + first +
                                  ": its on-file-done command has not ended; the rotation "
                                  "deletes " +
                                  second + ", the next oldest, instead"),
                SizeIs(1));
    // The 24th roll-over brings a 25th file. One has to go, and as the oldest is busy the second
    // goes, leaving the first at the head of the list.
    EXPECT_EQ(f.RecordedFiles().Count(), 24);
    EXPECT_EQ(f.RecordedFiles()[0], first);

    std::ofstream(go).put('\n');
    ASSERT_TRUE(waitUntil([&] { return !f.FileDone().Busy(first); }));
    // One more roll-over exceeds the limit again, and the first file, no longer busy, is now
    // deleted as the oldest.
    advance(1h);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_THAT(events.containing("Deleted " + first), SizeIs(1));
    EXPECT_EQ(f.RecordedFiles().Count(), 24);
}

TEST(FileDoneExitTest, ACommandStillRunningAtTheEndIsWaitedForBoundedlyThenEnded)
{
    testing_support::TempFolder folder;
    const std::string pidFile = folder / "pid";
    EventLogCapture events;
    QElapsedTimer took;
    {
        FileDoneCommand command(nullptr);
        // With exec the sleep replaces the shell and keeps its process id, so the id in the file
        // is that of the process still running at the end.
        ASSERT_FALSE(
            command.SetCommand("sh -c 'echo $$ > \"$0\"; exec sleep 600' " + quoted(pidFile)));
        command.FileDone("/cam/20240305_07.AVI");
        ASSERT_TRUE(waitUntil([&] {
            return std::filesystem::exists(pidFile) && std::filesystem::file_size(pidFile) > 0;
        }));
        // Started just before the scope closes, so what is measured is the destructor of command.
        took.start();
    }
    // The bounds leave room around the 10 s named in the log message; this wait passes in real
    // time.
    EXPECT_GE(took.elapsed(), 9000);
    EXPECT_LT(took.elapsed(), 20000);
    const pid_t shell = std::stoi(linesOf(pidFile).at(0));
    // Checked once, without polling: the process must be gone by the time the destructor returns.
    EXPECT_NE(::kill(shell, 0), 0) << "ended, not left behind";
    EXPECT_THAT(events.containing("is still running as the program ends: ending it"), SizeIs(1));
    EXPECT_THAT(events.containing("failed: it was still running 10 s after the program was asked"),
                SizeIs(1));
}

TEST(FileDoneExitTest, ACommandQueuedAtTheEndStillRuns)
{
    testing_support::TempFolder folder;
    const std::string list = folder / "list";
    {
        FileDoneCommand command(nullptr);
        ASSERT_FALSE(command.SetCommand("sh -c 'echo \"$1\" > \"$0\"' " + quoted(list)));
        // No event loop runs between this call and the end of the scope, so the destructor has to
        // see the command through. The file need not exist, as the script uses just its path.
        command.FileDone("/cam/20240305_07.AVI");
    }
    EXPECT_THAT(linesOf(list), ElementsAre("/cam/20240305_07.AVI"));
}

} // namespace
