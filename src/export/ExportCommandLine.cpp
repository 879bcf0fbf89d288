// SPDX-License-Identifier: GPL-2.0-or-later
#include "export/ExportCommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <map>

namespace {

// Turns the words after `export` into an ExportRequest, or into the text to print for help or an
// error. The parse runs in two steps: a loop first gathers the raw text of each option under its
// long name, then the texts are checked and copied into the request, so options may come in any
// order. The first problem met ends the parse with its message. Times and lengths have parsers of
// their own, which answer with an empty result for bad text and leave the wording of the error to
// the caller. Folder, profile and output are judged by their text alone.
constexpr int MostFps = 240;

const char* const Usage =
    "Usage: lapsecam export [--folder DIR | --profile NAME] --from \"YYYY-MM-DD HH:MM[:SS]\"\n"
    "                       --to \"YYYY-MM-DD HH:MM[:SS]\" [--fps N]\n"
    "                       [--every N | --length DURATION] -o FILE\n"
    "\n"
    "Makes one video of the frames recorded from --from up to (not including) --to, in the\n"
    "order of their times, across the hourly files of the recording folder.\n"
    "\n"
    "Options:\n"
    "  --folder DIR        The recording folder (default: the one in the settings).\n"
    "  --profile NAME      The recording folder in the settings of profile NAME.\n"
    "  --from TIME         The first moment, local time.\n"
    "  --to TIME           The moment after the last one, local time.\n"
    "  --fps N             Frames a second of the video (default 30).\n"
    "  --every N           Keep every Nth frame.\n"
    "  --length DURATION   Keep every Nth frame so that the video lasts about DURATION\n"
    "                      at --fps: 2m, 90s, 1h30m.\n"
    "  -o, --output FILE   The video: .mp4 is H.264 (encoded anew, yuv420p); .mkv and\n"
    "                      .avi copy the Motion JPEG frames as they are (fast, larger).\n"
    "  -h, --help          Show this help and exit.\n";

std::string errorText(const std::string& message)
{
    return "lapsecam export: " + message + "\nTry 'lapsecam export --help' for more information.\n";
}

// Local time, as the hourly files and the stamp show it: the moments the clock shows at it,
// two in the hour summer time repeats; none for a moment the clock never shows (the hour summer
// time skips) or a date that is not one, which is refused, not moved.
std::vector<std::chrono::system_clock::time_point> parseLocalTime(const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char rest = 0;
    // The %c at the end catches text left over. "2024-05-01 10:00:00x" converts seven fields
    // instead of six, and the shorter form below then takes the second ':' as its sixth field, so
    // both refuse it.
    const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour,
                              &minute, &second, &rest);
    if (n != 6) {
        second = 0;
        if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%c", &year, &month, &day, &hour, &minute,
                        &rest) != 5)
            return {};
    }
    // sscanf also accepts short fields and extra blanks, so the places of the separators are
    // checked as well: "2024-5-01 10:00" has 15 characters and is refused. The length test comes
    // first because it keeps the indexes within the text.
    if (text.size() < 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ')
        return {};
    std::vector<std::chrono::system_clock::time_point> moments;
    // mktime is asked once for standard time and once for summer time. Where clocks go back from
    // 03:00 to 02:00, 02:30 fits both and gives two moments an hour apart; on other days only one
    // answer keeps the tm_isdst it was asked with.
    for (const int summer : {0, 1}) {
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        local.tm_isdst = summer;
        // mktime rewrites its argument into a real date, so 31 April comes back as 1 May. The copy
        // taken before the call lets the test below notice such a move and drop the answer.
        const std::tm asked = local;
        const std::time_t moment = std::mktime(&local);
        if (moment == std::time_t(-1) || local.tm_isdst != summer ||
            local.tm_year != asked.tm_year || local.tm_mon != asked.tm_mon ||
            local.tm_mday != asked.tm_mday || local.tm_hour != asked.tm_hour ||
            local.tm_min != asked.tm_min || local.tm_sec != asked.tm_sec)
            continue;
        moments.push_back(std::chrono::system_clock::from_time_t(moment));
    }
    // In a repeated hour the summer reading is the earlier moment but was added second. The caller
    // relies on front() being the earliest and back() the latest.
    std::sort(moments.begin(), moments.end());
    return moments;
}

// Reads a whole number from 1 to most, digits only: a sign, a blank or a fraction is refused. The
// limit of nine digits keeps the value within a 32-bit long, as 999999999 is below 2147483647.
std::optional<long> parseCount(const std::string& text, long most)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    long value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > most)
        return std::nullopt;
    return value;
}

std::string lower(std::string text)
{
    // tolower is undefined for negative values other than EOF, which the bytes of a UTF-8 name are
    // where char is signed; hence the cast.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Adds up pairs of number and unit in milliseconds: "1h30m" gives 1 * 3600000 + 30 * 60000 =
// 5400000. A number alone counts as seconds, so "45" gives 45000. Units may repeat and come in any
// order.
std::optional<std::chrono::milliseconds> ParseExportLength(const std::string& text)
{
    // This limit and the one on each number below keep the sum within 64 bits: sixteen parts of at
    // most 3.6e15 ms stay far under 9.2e18.
    if (text.empty() || text.size() > 32)
        return std::nullopt;
    std::int64_t total = 0;
    // -1 means that no digits are waiting for a unit, which tells "m", an error, from "0m", a part
    // of zero.
    std::int64_t number = -1;
    bool unitSeen = false;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            number = (number < 0 ? 0 : number) * 10 + (c - '0');
            if (number > 1000000000)
                return std::nullopt;
            continue;
        }
        static const std::map<char, std::int64_t> units = {
            {'h', 3600000}, {'m', 60000}, {'s', 1000}};
        const auto unit = units.find(c);
        if (unit == units.end() || number < 0)
            return std::nullopt;
        total += number * unit->second;
        number = -1;
        unitSeen = true;
    }
    if (number >= 0) {
        if (unitSeen)
            return std::nullopt; // "1m30": a number with no unit after one with a unit
        total += number * 1000;
    }
    // A part may be zero as long as the sum is not: "0h5m" passes, "0s" does not.
    if (total <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(total);
}

ExportCommandLine ParseExportCommandLine(const std::vector<std::string>& arguments)
{
    ExportCommandLine result;
    // Returns a copy of result, so a check can end the parse in one statement. The request inside
    // may be half filled by then.
    auto fail = [&](const std::string& message) {
        result.action = ExportCommandLine::Action::Error;
        result.text = errorText(message);
        return result;
    };
    std::map<std::string, std::string> given;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        // Help ends the parse at once and so wins over mistakes further on. Right after an option
        // that still lacks its value, "--help" is taken as that value instead.
        if (name == "-h" || name == "--help") {
            result.action = ExportCommandLine::Action::Help;
            result.text = Usage;
            return result;
        }
        if (name == "-o")
            name = "--output";
        // Only the first '=' splits, so "--output=a=b.mkv" keeps "a=b.mkv" as its value. "-o=x" is
        // not split, as it has a single dash, and ends as an unknown option.
        if (const auto equals = name.find('=');
            name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        static const char* const known[] = {"--folder", "--profile", "--from",   "--to",
                                            "--fps",    "--every",   "--length", "--output"};
        bool isKnown = false;
        for (const char* k : known)
            isKnown = isKnown || name == k;
        if (!isKnown)
            return fail(name.rfind('-', 0) == 0 ? "Unknown option '" + name + "'."
                                                : "Unexpected argument '" + name + "'.");
        if (!value) {
            if (i + 1 >= arguments.size())
                return fail("Missing value after '" + name + "'.");
            value = arguments[++i];
        }
        // "-o" has become "--output" by now, so giving both forms also counts as twice.
        if (given.count(name) != 0)
            return fail(name + " is given twice.");
        given[name] = *value;
    }
    ExportRequest& r = result.request;
    for (const char* needed : {"--from", "--to", "--output"})
        if (given.count(needed) == 0)
            return fail(std::string(needed == std::string("--output") ? "-o FILE" : needed) +
                        " is needed.");
    r.fromText = given["--from"];
    r.toText = given["--to"];
    // In the hour summer time repeats, the range takes both: --from its first moment, --to its
    // last.
    const auto from = parseLocalTime(r.fromText);
    if (from.empty())
        return fail("--from needs a local time \"YYYY-MM-DD HH:MM[:SS]\" this clock shows, not '" +
                    r.fromText + "'.");
    const auto to = parseLocalTime(r.toText);
    if (to.empty())
        return fail("--to needs a local time \"YYYY-MM-DD HH:MM[:SS]\" this clock shows, not '" +
                    r.toText + "'.");
    // The latest reading of --to is held against the earliest of --from. Within a repeated hour,
    // --from 02:30 with --to 02:10 therefore passes: the second 02:10 comes 40 minutes after the
    // first 02:30.
    if (to.back() <= from.front())
        return fail("--to (" + r.toText + ") must come after --from (" + r.fromText + ").");
    r.from = from.front();
    r.to = to.back();
    if (given.count("--fps") != 0) {
        const auto fps = parseCount(given["--fps"], MostFps);
        if (!fps)
            return fail("--fps needs a number of frames a second from 1 to " +
                        std::to_string(MostFps) + ", not '" + given["--fps"] + "'.");
        r.fps = static_cast<int>(*fps);
    }
    if (given.count("--every") != 0 && given.count("--length") != 0)
        return fail("--every and --length cannot both be given: either keeps every Nth frame.");
    if (given.count("--every") != 0) {
        // The upper limit has nine digits, the most parseCount() reads, and fits the 32 bits of
        // r.every.
        const auto every = parseCount(given["--every"], 100000000);
        if (!every)
            return fail("--every needs a whole number of 1 or more, not '" + given["--every"] +
                        "'.");
        r.every = static_cast<std::uint32_t>(*every);
    }
    if (given.count("--length") != 0) {
        r.length = ParseExportLength(given["--length"]);
        if (!r.length)
            return fail("--length needs a duration such as 2m, 90s or 1h30m, not '" +
                        given["--length"] + "'.");
    }
    if (given.count("--folder") != 0) {
        r.folder = given["--folder"];
        if (r.folder.empty())
            return fail("--folder needs a folder.");
        if (r.folder.back() != '/')
            r.folder += '/';
    }
    if (given.count("--profile") != 0) {
        if (given.count("--folder") != 0)
            return fail("--folder and --profile cannot both be given: either names the folder.");
        r.profile = given["--profile"];
    }
    r.output = given["--output"];
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
    // Cutting the folder off first keeps its dots out of the search: "a.mp4/clip" has no
    // extension.
    const std::string name = r.output.substr(r.output.rfind('/') + 1);
    const auto dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : lower(name.substr(dot));
    if (extension == ".mp4")
        r.kind = ExportKind::H264;
    else if (extension == ".mkv")
        r.kind = ExportKind::CopyMkv;
    else if (extension == ".avi")
        r.kind = ExportKind::CopyAvi;
    else
        return fail("-o needs a file ending in .mp4 (H.264), .mkv or .avi (the frames copied), "
                    "not '" +
                    r.output + "'.");
    // ".mp4" alone passes the extension test above, although nothing stands before the dot.
    if (dot == 0)
        return fail("-o needs a file name before its extension, not '" + r.output + "'.");
    return result;
}
