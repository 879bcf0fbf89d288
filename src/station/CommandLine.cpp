// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/CommandLine.h"

#include "station/CommandWords.h"
#include "station/Profile.h"

#include <QCommandLineParser>

#ifndef LAPSECAM_VERSION
// Turns the argument list into a CommandLine value: an action, a text to show, or the settings of
// a run. ParseCommandLine hands a leading "status" to a parser with fewer options; otherwise it
// goes through parse errors, stray arguments, help, version and then the options' values, and
// returns at the first that settles the matter. readProfile and readOnFileDone share one
// convention: false means result already holds the error, true means the option was absent or its
// value is stored. Nothing here prints or exits; that is left to the caller.
#define LAPSECAM_VERSION "0"
#endif

namespace {

constexpr int LastDriverNumber = 9; // drivers are numbered 0 to 9

// QGuiApplication's and QApplication's options, documented there; QApplication removes them
// from argv itself.
void addQtOptions(QCommandLineParser& parser)
{
    // These options take a value, and the parser must know it: otherwise the word after --platform
    // would be left over as a stray argument.
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin",
                             "qwindowgeometry", "qwindowicon", "qwindowtitle", "display",
                             "geometry", "style", "stylesheet", "session", "qmljsdebugger"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // These are plain flags; declared with a value, they would swallow the argument after them.
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// message is a full sentence with its own full stop; the result ends in a line break, ready to be
// written out as it is.
std::string errorText(const QString& message)
{
    return ("lapsecam: " + message + "\nTry 'lapsecam --help' for more information.\n")
        .toStdString();
}

// A name as it may be shown on a terminal: control bytes as \xNN.
std::string printable(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        // Made unsigned first: where char is signed, a byte from 0x80 up would be negative, pass
        // for a control byte and break up UTF-8 names.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            constexpr const char* hex = "0123456789abcdef";
            shown += "\\x";
            // High half, then low half: the escape byte 0x1B gives 1 and b, shown as \x1b.
            shown += hex[byte >> 4];
            shown += hex[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

// --profile NAME, of the program and of its sub-commands.
QCommandLineOption profileOption()
{
    return QCommandLineOption(
        "profile",
        "Use the settings of profile <NAME> (a file of their own) and record into ~/VIDEO/<NAME>/ "
        "unless another folder was chosen; one profile for each camera. Letters, digits, '_', '-' "
        "and '.' (not '.' or '-' first), at most 64.",
        "NAME");
}

// Takes the profile's name into result; false with result's error when the name is unsafe.
bool readProfile(const QCommandLineParser& parser, const QCommandLineOption& option,
                 CommandLine& result)
{
    if (!parser.isSet(option))
        return true;
    const std::string name = parser.value(option).toStdString();
    // The refused name goes into the message through printable, since it may hold any bytes, a
    // terminal's control sequences among them.
    if (const std::optional<std::string> problem = Profile::NameProblem(name)) {
        result.action = CommandLine::Action::Error;
        result.text = errorText(QString::fromStdString("--profile '" + printable(name) +
                                                       "' cannot be used: " + *problem + "."));
        return false;
    }
    result.profile = name;
    return true;
}

// `lapsecam status [--profile NAME]`.
CommandLine parseStatusCommandLine(QStringList arguments)
{
    // The parser skips only the first element, the program's name, so "status" would count as a
    // stray argument if it stayed. The caller has checked that element 1 exists, and the list is
    // this function's own copy.
    arguments.removeAt(1); // "status"
    // Only help and profile are known here; Qt's own options are not added, so "status --platform
    // x" is an error.
    QCommandLineParser parser;
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption profile = profileOption();
    parser.addOption(help);
    parser.addOption(profile);
    CommandLine result;
    // parse must come first, as it fills the positional arguments. When there is both a stray
    // argument and an unknown option, the message names the stray argument.
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        result.action = CommandLine::Action::Error;
        result.text =
            errorText(parser.positionalArguments().isEmpty()
                          ? parser.errorText()
                          : "Unexpected argument '" + parser.positionalArguments().first() + "'.");
        return result;
    }
    // Looked at only after the errors, so "status --help extra" is refused and shows no help.
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        result.text = StatusHelpText;
        return result;
    }
    if (!readProfile(parser, profile, result))
        return result;
    result.action = CommandLine::Action::Status;
    return result;
}

// --on-file-done: the command run for every completed hourly file.
QCommandLineOption onFileDoneOption()
{
    return QCommandLineOption(
        "on-file-done",
        "Run <command> once each hourly file is complete, with the file's path as one more "
        "argument. The command is split into words as a shell would (quotes, backslashes), but "
        "nothing is expanded and no shell runs it: write sh -c '...' _ for one.",
        "command");
}

// The command's text, or the error when it names no program.
bool readOnFileDone(const QCommandLineParser& parser, const QCommandLineOption& option,
                    CommandLine& result)
{
    if (!parser.isSet(option))
        return true;
    const QString value = parser.value(option);
    QStringList words;
    // The split is only a check made early, so that a bad command is refused at the start. The
    // words are dropped and the text is stored unsplit.
    if (const std::optional<std::string> wrong = SplitCommandWords(value.toStdString(), words)) {
        result.action = CommandLine::Action::Error;
        result.text = errorText("--on-file-done: " + QString::fromStdString(*wrong) + ".");
        return false;
    }
    result.onFileDone = value.toStdString();
    return true;
}

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments)
{
    // Only the first argument can be the sub-command: in "lapsecam --start status" the word
    // reaches the main parser and is refused as unexpected. The size test guards the index when
    // there are no arguments.
    if (arguments.size() > 1 && arguments[1] == QLatin1String("status"))
        return parseStatusCommandLine(arguments);
    QCommandLineParser parser;
    // Qt's own options come with one dash, as QApplication takes them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        "Time-lapse recorder for surveillance: writes one frame every N milliseconds into\n"
        "one AVI file per clock hour and keeps the newest N hourly files.");
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
    const QCommandLineOption start(
        "start", "Press Start once the window is up. Files found in the folder at the first "
                 "Start are kept (the question is answered No).");
    const QCommandLineOption device(
        "device",
        "Use capture driver <N> (0 is the first in the Driver... list) in place of "
        "CAPTURE.INI's DefaultDeviceNumber.",
        "N");
    const QCommandLineOption headless(
        "headless", "Run without a display (Qt's offscreen platform). The picture is not shown; "
                    "the recording is the same.");
    const QCommandLineOption profile = profileOption();
    for (const QCommandLineOption& option : {help, version, start, device, headless, profile})
        parser.addOption(option);
    const QCommandLineOption onFileDone = onFileDoneOption();
    parser.addOption(onFileDone);
    // Added before parse, which would otherwise report Qt's options as unknown whenever they are
    // still in the list.
    addQtOptions(parser);

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Error;
        result.text = errorText(parser.errorText());
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.action = CommandLine::Action::Error;
        result.text =
            errorText("Unexpected argument '" + parser.positionalArguments().first() + "'.");
        return result;
    }
    // Help goes before version when both are given, and both return before the values are checked:
    // "--help --device 99" shows the help and no error.
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        // The usage line names the program, not the path it was started by.
        const QString text = parser.helpText();
        // Everything from the first line break on is kept, so only the usage line is exchanged;
        // the sub-command, unknown to this parser, is added by hand.
        result.text = ("Usage: lapsecam [options]" + text.mid(text.indexOf('\n'))).toStdString() +
                      "\nlapsecam status [--profile NAME]: the running copy's state; see "
                      "'lapsecam status --help'.\n";
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
        // Adjacent literals are joined by the compiler, so LAPSECAM_VERSION must be a quoted
        // string, not a bare number.
        result.text = "lapsecam " LAPSECAM_VERSION "\n";
        return result;
    }
    if (parser.isSet(device)) {
        bool ok = false;
        const QString value = parser.value(device);
        const int number = value.toInt(&ok);
        // ok has to be tested as well as the range: toInt gives 0 for "two", for an empty value
        // and for a number too large for int, and 0 is a valid driver.
        if (!ok || number < 0 || number > LastDriverNumber) {
            result.action = CommandLine::Action::Error;
            result.text = errorText("--device needs a driver number from 0 to " +
                                    QString::number(LastDriverNumber) + ", not '" + value + "'.");
            return result;
        }
        // Set only when --device was given, so without the option the field keeps the value
        // CommandLine starts with.
        result.device = number;
    }
    if (!readProfile(parser, profile, result))
        return result;
    if (!readOnFileDone(parser, onFileDone, result))
        return result;
    // Reached only when each option given has passed its checks. action is not touched on this
    // path and keeps its initial value.
    result.start = parser.isSet(start);
    result.headless = parser.isSet(headless);
    return result;
}
