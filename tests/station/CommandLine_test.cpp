// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/CommandLine.h"

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using Action = CommandLine::Action;

// Hands argument lists to ParseCommandLine and checks the action, the option values and the text
// that come back. parse puts a program path in front, where argv has it, so the cases hold only
// what a user would type after the name. Lines that run the window and lines that are refused go
// through two parameterised suites; help, version and the range message have tests of their own.
CommandLine parse(QStringList arguments)
{
    arguments.prepend("/usr/bin/lapsecam");
    return ParseCommandLine(arguments);
}

// A command line and the values expected from it. device is nullopt when --device was not given,
// which must stay distinct from 0, a valid number.
struct RunCase
{
    QStringList arguments;
    bool start;
    bool headless;
    std::optional<std::int32_t> device;
};

// Case names show the command line, not the bytes of the case.
void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << '"' << c.arguments.join(' ').toStdString() << '"';
}

class CommandLineRun : public testing::TestWithParam<RunCase>
{
};

// The action is asserted first: for a refused line the other fields say nothing useful, and
// line.text then prints the parser's own reason.
TEST_P(CommandLineRun, OptionsThatRunTheWindow)
{
    const RunCase& c = GetParam();
    const CommandLine line = parse(c.arguments);
    ASSERT_EQ(line.action, Action::Run) << line.text;
    EXPECT_EQ(line.start, c.start);
    EXPECT_EQ(line.headless, c.headless);
    EXPECT_EQ(line.device, c.device);
}

// The device cases cover both spellings, with a blank and with an equals sign, and both ends of
// the range, 0 and 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRun,
    testing::Values(RunCase{{}, false, false, std::nullopt},
                    RunCase{{"--start"}, true, false, std::nullopt},
                    RunCase{{"--headless", "--start"}, true, true, std::nullopt},
                    RunCase{{"--device", "3"}, false, false, 3},
                    RunCase{{"--device=0"}, false, false, 0},
                    RunCase{{"--device", "9", "--start"}, true, false, 9},
                    // Qt's own options are QApplication's to take.
                    RunCase{{"-platform", "offscreen", "-reverse"}, false, false, std::nullopt},
                    RunCase{{"--display", ":1", "--start"}, true, false, std::nullopt}));

class CommandLineError : public testing::TestWithParam<QStringList>
{
};

} // namespace

// For QStringList parameters gtest finds this by the argument's namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& arguments, std::ostream* os)
{
    *os << '"' << arguments.join(' ').toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

TEST_P(CommandLineError, IsAClearErrorWithExitCodeTwo)
{
    const CommandLine line = parse(GetParam());
    EXPECT_EQ(line.action, Action::Error);
    EXPECT_THAT(line.text, StartsWith("lapsecam: "));
    EXPECT_THAT(line.text, HasSubstr("Try 'lapsecam --help'"));
    EXPECT_EQ(CommandLineErrorExit, 2);
}

// Covers unknown options, a missing value, a value that is no number, the first numbers outside
// the range (-1 and 10) and a stray argument. 2x must be refused as a whole, not read as 2.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineError,
                         testing::Values(QStringList{"--bogus"}, QStringList{"-x"},
                                         QStringList{"--device"}, QStringList{"--device", "x"},
                                         QStringList{"--device", "-1"},
                                         QStringList{"--device", "10"},
                                         QStringList{"--device", "2x"},
                                         QStringList{"recording.avi"}));

// 12 is a well-formed number that fails by its range alone.
TEST(CommandLine, DeviceErrorNamesTheRangeAndTheValue)
{
    const CommandLine line = parse({"--device", "12"});
    EXPECT_THAT(line.text, HasSubstr("from 0 to 9"));
    EXPECT_THAT(line.text, HasSubstr("'12'"));
}

TEST(CommandLine, HelpListsEveryOptionButNotQtsOwn)
{
    for (const char* option : {"--help", "-h"}) {
        // --start follows so that the case also shows help winning over an option that would run
        // the window.
        const CommandLine line = parse({option, "--start"});
        ASSERT_EQ(line.action, Action::Help) << option;
        EXPECT_THAT(line.text, StartsWith("Usage: lapsecam [options]"));
        for (const char* listed : {"--help", "--version", "--start", "--device <N>", "--headless"})
            EXPECT_THAT(line.text, HasSubstr(listed));
        EXPECT_THAT(line.text, testing::Not(HasSubstr("-platform")));
    }
}

TEST(CommandLine, VersionIsOneLine)
{
    for (const char* option : {"--version", "-v"}) {
        const CommandLine line = parse({option});
        ASSERT_EQ(line.action, Action::Version) << option;
        // MatchesRegex has to match the whole text, so the name must come first and a newline
        // last.
        EXPECT_THAT(line.text, testing::MatchesRegex("lapsecam [0-9]+\\.[0-9]+.*\n"));
    }
}

} // namespace
