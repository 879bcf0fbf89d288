// SPDX-License-Identifier: GPL-2.0-or-later
// --on-file-done: the command is taken as written, checked to name a program, and told in --help.
#include "station/CommandLine.h"
#include "station/CommandWords.h"

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr;
using Action = CommandLine::Action;

CommandLine parse(QStringList arguments)
{
    arguments.prepend("/usr/bin/lapsecam");
    return ParseCommandLine(arguments);
}

TEST(CommandLineOnFileDoneTest, TakesTheCommandAsWritten)
{
    const char* command = "sh -c 'rclone copy \"$1\" cam:hours' _";
    const CommandLine line = parse({"--headless", "--on-file-done", command, "--start"});
    ASSERT_EQ(line.action, Action::Run) << line.text;
    EXPECT_EQ(line.onFileDone, command);
    EXPECT_TRUE(line.start);
    EXPECT_FALSE(parse({"--start"}).onFileDone) << "none when not given";
}

TEST(CommandLineOnFileDoneTest, ACommandThatNamesNoProgramIsAnError)
{
    for (const char* command : {"", "  ", "'unclosed", "ship \"unclosed"}) {
        const CommandLine line = parse({"--on-file-done", command});
        EXPECT_EQ(line.action, Action::Error) << command;
        EXPECT_THAT(line.text, HasSubstr("lapsecam: --on-file-done: ")) << command;
    }
    EXPECT_EQ(parse({"--on-file-done"}).action, Action::Error);
}

TEST(CommandLineOnFileDoneTest, HelpTellsThatNoShellRunsIt)
{
    const CommandLine line = parse({"--help"});
    EXPECT_THAT(line.text, HasSubstr("--on-file-done <command>"));
    EXPECT_THAT(line.text, HasSubstr("no shell runs it"));
}

struct WordsCase
{
    const char* text;
    QStringList words;
};

void PrintTo(const WordsCase& c, std::ostream* os)
{
    *os << c.text;
}

class CommandWordsTest : public testing::TestWithParam<WordsCase>
{
};

TEST_P(CommandWordsTest, SplitAsAShellSplitsWordsWithNothingExpanded)
{
    QStringList words;
    const std::optional<std::string> wrong = SplitCommandWords(GetParam().text, words);
    ASSERT_FALSE(wrong) << *wrong;
    EXPECT_EQ(words.join('|').toStdString(), GetParam().words.join('|').toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CommandWordsTest,
    testing::Values(WordsCase{"rclone copy --verbose", {"rclone", "copy", "--verbose"}},
                    WordsCase{"  a\tb  ", {"a", "b"}},
                    WordsCase{"sh -c 'rsync -a -- \"$1\" host:cam/' _",
                              {"sh", "-c", "rsync -a -- \"$1\" host:cam/", "_"}},
                    WordsCase{"a \"b \\\"c\\\" \\x $HOME\"", {"a", "b \"c\" \\x $HOME"}},
                    WordsCase{"a\\ b c\\'d", {"a b", "c'd"}},
                    WordsCase{"ship '' x", {"ship", "", "x"}},
                    WordsCase{"ship $(rm -rf ~); *", {"ship", "$(rm", "-rf", "~);", "*"}},
                    WordsCase{"\"it\"'s one'", {"its one"}}));

} // namespace
