// SPDX-License-Identifier: GPL-2.0-or-later
// --profile on the program's command line and on the status sub-command: a safe name is taken,
// every other is refused with a clear error (exit code 2) before anything is opened.
#include "station/CommandLine.h"

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using Action = CommandLine::Action;

CommandLine parse(QStringList arguments)
{
    arguments.prepend("/usr/bin/lapsecam");
    return ParseCommandLine(arguments);
}

TEST(CommandLineProfile, ANameIsTakenWithTheOtherOptions)
{
    const CommandLine line = parse({"--headless", "--start", "--profile", "garage"});
    ASSERT_EQ(line.action, Action::Run) << line.text;
    EXPECT_EQ(line.profile, "garage");
    EXPECT_TRUE(line.start);
    EXPECT_TRUE(line.headless);
    EXPECT_EQ(parse({"--profile=door.2"}).profile, "door.2");
    EXPECT_EQ(parse({"--start"}).profile, "");
}

TEST(CommandLineProfile, AnUnsafeNameIsAnErrorThatShowsItWithoutControlBytes)
{
    for (const QStringList& arguments :
         {QStringList{"--profile", ".."}, QStringList{"--profile", "a/b"},
          QStringList{"--profile="}, QStringList{"--profile", "-x"},
          QStringList{"--profile", "bell\x07"}, QStringList{"status", "--profile", "/etc"}}) {
        const CommandLine line = parse(arguments);
        ASSERT_EQ(line.action, Action::Error) << arguments.join(' ').toStdString();
        EXPECT_THAT(line.text, StartsWith("lapsecam: --profile '"));
        EXPECT_THAT(line.text, HasSubstr("cannot be used"));
        EXPECT_THAT(line.text, HasSubstr("Try 'lapsecam --help'"));
        EXPECT_EQ(line.text.find('\x07'), std::string::npos);
    }
    EXPECT_THAT(parse({"--profile", "bell\x07"}).text, HasSubstr("bell\\x07"));
    // The option needs its value.
    EXPECT_EQ(parse({"--profile"}).action, Action::Error);
}

TEST(CommandLineProfile, StatusIsASubCommandWithItsOwnOptions)
{
    CommandLine line = parse({"status"});
    EXPECT_EQ(line.action, Action::Status) << line.text;
    EXPECT_EQ(line.profile, "");
    line = parse({"status", "--profile", "garage"});
    EXPECT_EQ(line.action, Action::Status) << line.text;
    EXPECT_EQ(line.profile, "garage");
    // The window's options are not the sub-command's, and it takes no other argument.
    for (const QStringList& arguments :
         {QStringList{"status", "--start"}, QStringList{"status", "extra"},
          QStringList{"status", "--profile"}}) {
        line = parse(arguments);
        EXPECT_EQ(line.action, Action::Error) << arguments.join(' ').toStdString();
        EXPECT_THAT(line.text, StartsWith("lapsecam: "));
    }
    // "status" anywhere but first is no sub-command.
    EXPECT_EQ(parse({"--start", "status"}).action, Action::Error);
}

TEST(CommandLineProfile, HelpTextsNameTheProfileAndTheExitCodes)
{
    const CommandLine help = parse({"--help"});
    EXPECT_THAT(help.text, HasSubstr("--profile <NAME>"));
    EXPECT_THAT(help.text, HasSubstr("lapsecam status"));
    const CommandLine status = parse({"status", "--help"});
    ASSERT_EQ(status.action, Action::Help);
    EXPECT_THAT(status.text, StartsWith("Usage: lapsecam status [--profile NAME]"));
    for (const char* code : {"  0  recording", "  1  stale", "  3  not running", "  4  running",
                             "  5  recording, no frame"})
        EXPECT_THAT(status.text, HasSubstr(code));
}

} // namespace
