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

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineError,
                         testing::Values(QStringList{"--bogus"}, QStringList{"-x"},
                                         QStringList{"--device"}, QStringList{"--device", "-1"},
                                         QStringList{"--device", "10"}, QStringList{"--device", ""},
                                         QStringList{"--device", " "},
                                         QStringList{"--device-url-file", ""},
                                         QStringList{"--device", "1", "--device-url-file", "f"},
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
        const CommandLine line = parse({option, "--start"});
        ASSERT_EQ(line.action, Action::Help) << option;
        EXPECT_THAT(line.text, StartsWith("Usage: lapsecam [options]"));
        for (const char* listed : {"--help", "--version", "--start", "--device <N|NAME|URL>",
                                   "--device-url-file <FILE>", "--list-devices", "--headless"})
            EXPECT_THAT(line.text, HasSubstr(listed));
        EXPECT_THAT(line.text, testing::Not(HasSubstr("-platform")));
    }
}

struct DeviceCase
{
    QStringList arguments;
    std::optional<std::int32_t> number;
    std::string name;
    std::string url;
    std::string urlFile;
};

void PrintTo(const DeviceCase& c, std::ostream* os)
{
    *os << '"' << c.arguments.join(' ').toStdString() << '"';
}

class CommandLineDevice : public testing::TestWithParam<DeviceCase>
{
};

// A number is a driver number; a value with a scheme is a camera's URL; any other a name.
TEST_P(CommandLineDevice, IsANumberANameOrAUrl)
{
    const DeviceCase& c = GetParam();
    const CommandLine line = parse(c.arguments);
    ASSERT_EQ(line.action, Action::Run) << line.text;
    EXPECT_EQ(line.device, c.number);
    EXPECT_EQ(line.deviceName, c.name);
    EXPECT_EQ(line.deviceUrl, c.url);
    EXPECT_EQ(line.deviceUrlFile, c.urlFile);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineDevice,
    testing::Values(DeviceCase{{"--device", "0"}, 0, "", "", ""},
                    DeviceCase{{"--device", "09"}, 9, "", "", ""},
                    DeviceCase{{"--device", "x"}, std::nullopt, "x", "", ""},
                    DeviceCase{{"--device", "2x"}, std::nullopt, "2x", "", ""},
                    DeviceCase{
                        {"--device", "HD Webcam C270"}, std::nullopt, "HD Webcam C270", "", ""},
                    DeviceCase{{"--device=Tür ☂"}, std::nullopt, "Tür ☂", "", ""},
                    DeviceCase{{"--device", "rtsp://admin:pw@192.168.1.20:554/stream2"},
                               std::nullopt,
                               "",
                               "rtsp://admin:pw@192.168.1.20:554/stream2",
                               ""},
                    DeviceCase{{"--device=http://cam/video.mjpg", "--start"},
                               std::nullopt,
                               "",
                               "http://cam/video.mjpg",
                               ""},
                    // Refused when the camera is added, with the reason: no camera's scheme.
                    DeviceCase{{"--device", "ftp://cam/x"}, std::nullopt, "", "ftp://cam/x", ""},
                    DeviceCase{{"--device-url-file", "/home/ann/yard.url"},
                               std::nullopt,
                               "",
                               "",
                               "/home/ann/yard.url"}));

TEST(CommandLine, ListDevicesListsAndExitsWithTheDeviceItWouldAdd)
{
    const CommandLine alone = parse({"--list-devices"});
    EXPECT_EQ(alone.action, Action::ListDevices);
    const CommandLine withUrl = parse({"--list-devices", "--device", "rtsp://cam/1"});
    EXPECT_EQ(withUrl.action, Action::ListDevices);
    EXPECT_EQ(withUrl.deviceUrl, "rtsp://cam/1");
    EXPECT_EQ(parse({"--list-devices", "--device", "12"}).action, Action::Error);
}

TEST(CommandLine, HelpSaysAPasswordOnTheCommandLineIsSeenByEveryUser)
{
    const QString help = QString::fromStdString(parse({"--help"}).text).simplified();
    EXPECT_THAT(help.toStdString(),
                HasSubstr("A password in a URL on the command line can be read by every user of "
                          "the machine"));
    EXPECT_THAT(help.toStdString(), HasSubstr("--device-url-file"));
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
