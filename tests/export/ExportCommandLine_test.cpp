// SPDX-License-Identifier: GPL-2.0-or-later
// The export's own command line: what it takes, and a clear error for everything else.
#include "export/ExportCommandLine.h"

#include "support/vcl/LocalZone.h"

#include <gtest/gtest.h>

using testing_support::LocalZone;

namespace {

// One row of the table below. A null error picks the accepting branch of the test; any other value
// has to appear somewhere in the message, so the rows need not repeat the whole wording.
struct Case
{
    const char* name;
    std::vector<std::string> arguments;
    const char* error; // a part of the message; nullptr when accepted
};

// GoogleTest finds this function through the namespace of Case, so the two must stay together.
// Without it a failing row would be printed as raw bytes instead of by its name.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Puts a valid range of one hour before the arguments of a row, so that the row's own options
// decide the result. Rows about --from or --to spell out all their arguments instead, because an
// option given twice is an error of its own.
std::vector<std::string> with(std::vector<std::string> more)
{
    std::vector<std::string> a = {"--from", "2027-03-01 09:00", "--to", "2027-03-01 10:00"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

class ExportArguments : public testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(ExportArguments, AreTakenOrRefusedClearly)
{
    // Set before the parsing, which reads the times as local ones. In Berlin the clock goes from
    // 02:00 to 03:00 on 2027-03-28, so the 02:30 of one row does not exist there; in UTC it would
    // be a valid time.
    const LocalZone zone("Europe/Berlin");
    const Case& c = GetParam();
    const ExportCommandLine line = ParseExportCommandLine(c.arguments);
    if (c.error == nullptr) {
        EXPECT_EQ(line.action, ExportCommandLine::Action::Run) << line.text;
    } else {
        EXPECT_EQ(line.action, ExportCommandLine::Action::Error);
        EXPECT_NE(line.text.find(c.error), std::string::npos) << line.text;
        // rfind with position 0 can match at the very start and nowhere else, so this checks that
        // the message begins with the command's name.
        EXPECT_EQ(line.text.rfind("lapsecam export: ", 0), 0u) << line.text;
    }
}

// Accepted rows also cover the other spellings: an extension in capitals (x.MKV) and a value after
// an equals sign (--output=x.avi). The row "a value missing" passes -o but expects '--output' in
// the message, as errors name the long form. A range must have a length above zero: --to equal to
// --from is refused like one that lies before it.
INSTANTIATE_TEST_SUITE_P(
    Table, ExportArguments,
    testing::Values(
        Case{"mp4", with({"-o", "/tmp/a.mp4"}), nullptr},
        Case{"mkv with seconds, every",
             {"--from", "2027-03-01 09:00:30", "--to", "2027-03-01 09:00:31", "--every", "5", "-o",
              "x.MKV"},
             nullptr},
        Case{"avi, length and fps", with({"--length", "2m", "--fps", "25", "--output=x.avi"}),
             nullptr},
        Case{"no output", with({}), "-o FILE is needed"},
        Case{"no from", {"--to", "2027-03-01 10:00", "-o", "x.mp4"}, "--from is needed"},
        Case{"a date that is none",
             {"--from", "2027-02-30 09:00", "--to", "2027-03-01 10:00", "-o", "x.mp4"},
             "--from needs a local time"},
        Case{"a time the clock skips",
             {"--from", "2027-03-28 02:30", "--to", "2027-03-28 04:00", "-o", "x.mp4"},
             "--from needs a local time"},
        Case{"words for a date",
             {"--from", "yesterday", "--to", "2027-03-01 10:00", "-o", "x.mp4"},
             "--from needs a local time"},
        Case{"trailing text",
             {"--from", "2027-03-01 09:00x", "--to", "2027-03-01 10:00", "-o", "x.mp4"},
             "--from needs a local time"},
        Case{"to before from",
             {"--from", "2027-03-01 10:00", "--to", "2027-03-01 09:00", "-o", "x.mp4"},
             "must come after"},
        Case{"to equal to from",
             {"--from", "2027-03-01 10:00", "--to", "2027-03-01 10:00", "-o", "x.mp4"},
             "must come after"},
        Case{"every 0", with({"--every", "0", "-o", "x.mp4"}), "--every needs a whole number"},
        Case{"every negative", with({"--every", "-3", "-o", "x.mp4"}),
             "--every needs a whole number"},
        Case{"every and length", with({"--every", "4", "--length", "2m", "-o", "x.mp4"}),
             "cannot both be given"},
        Case{"length without unit after one", with({"--length", "1m30", "-o", "x.mp4"}),
             "--length needs a duration"},
        Case{"length zero", with({"--length", "0s", "-o", "x.mp4"}), "--length needs a duration"},
        Case{"fps 0", with({"--fps", "0", "-o", "x.mp4"}), "--fps needs"},
        Case{"fps too high", with({"--fps", "1000", "-o", "x.mp4"}), "--fps needs"},
        Case{"unknown extension", with({"-o", "x.mov"}), "-o needs a file ending in .mp4"},
        Case{"no extension", with({"-o", "video"}), "-o needs a file ending in .mp4"},
        Case{"only an extension", with({"-o", "/tmp/.mp4"}), "a file name before"},
        Case{"unknown option", with({"--start", "-o", "x.mp4"}), "Unknown option '--start'"},
        Case{"a stray argument", with({"now", "-o", "x.mp4"}), "Unexpected argument 'now'"},
        Case{"an option twice", with({"-o", "x.mp4", "-o", "y.mp4"}), "given twice"},
        Case{"a value missing", with({"-o"}), "Missing value after '--output'"},
        Case{"a profile", with({"--profile", "garage", "-o", "x.mp4"}), nullptr},
        Case{"folder and profile", with({"--profile", "garage", "--folder", "/v", "-o", "x.mp4"}),
             "cannot both be given"}));

// Parts with units add up: "1h30m" is 3600 s and 1800 s, thus 5400000 ms. A number alone counts as
// seconds, but one left over after a unit, as in "1m30" in the table above, is refused. A unit
// without a number, an unknown unit and an empty text give no value.
TEST(ExportLength, ReadsUnitsAndPlainSeconds)
{
    EXPECT_EQ(ParseExportLength("2m"), std::chrono::milliseconds(120000));
    EXPECT_EQ(ParseExportLength("90s"), std::chrono::milliseconds(90000));
    EXPECT_EQ(ParseExportLength("1h30m"), std::chrono::milliseconds(5400000));
    EXPECT_EQ(ParseExportLength("45"), std::chrono::milliseconds(45000));
    EXPECT_FALSE(ParseExportLength("m"));
    EXPECT_FALSE(ParseExportLength("2x"));
    EXPECT_FALSE(ParseExportLength(""));
}

// The night summer time ends, 02:00 to 03:00 comes twice: the range takes both hours, the
// first 02:00 to the second 03:00; an hour of an ordinary night is an hour.
TEST(ExportRange, TheHourSummerTimeRepeatsIsTakenTwice)
{
    const LocalZone zone("Europe/Berlin");
    // Parses a range and gives its length in real minutes, taken from the two points in time of
    // the request and not from the clock readings.
    const auto span = [](const char* from, const char* to) {
        const ExportCommandLine line =
            ParseExportCommandLine({"--from", from, "--to", to, "-o", "x.mp4"});
        EXPECT_EQ(line.action, ExportCommandLine::Action::Run) << line.text;
        return std::chrono::duration_cast<std::chrono::minutes>(line.request.to -
                                                                line.request.from);
    };
    // The first 02:00 is summer time, 00:00 UTC; 03:00 is winter time, 02:00 UTC. That makes 120
    // minutes.
    EXPECT_EQ(span("2027-10-31 02:00", "2027-10-31 03:00"), std::chrono::minutes(120));
    // An ambiguous start takes its first occurrence and an ambiguous end its second: 02:30 is
    // 00:30 UTC and 02:40 is 01:40 UTC, so 70 minutes and not 10.
    EXPECT_EQ(span("2027-10-31 02:30", "2027-10-31 02:40"), std::chrono::minutes(70));
    EXPECT_EQ(span("2027-10-30 02:00", "2027-10-30 03:00"), std::chrono::minutes(60));
    // Neither end is ambiguous here, but the repeated hour lies between them: 23:00 UTC to 03:00
    // UTC is four hours, though the clock shows three.
    EXPECT_EQ(span("2027-10-31 01:00", "2027-10-31 04:00"), std::chrono::minutes(240));
}
