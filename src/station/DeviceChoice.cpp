// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/DeviceChoice.h"

#include "capture/vfw.h"

#include "platform/win/RegularFileRead.h"
#include "platform/win/services/EventLog.h"

#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Turns the command line's choice of a capture driver into a driver number, and lists the drivers
// there are. ResolveCommandLineDevice takes the number directly, registers a URL as a camera
// through RunCamera, or compares names over the slots that Describe reads. DeviceListing walks the
// same slots, so the numbers it prints are the ones a name resolves to. HidePasswordsInArguments
// stands apart and works on the raw argument bytes.
constexpr int DriverCount = 10;
constexpr std::size_t UrlFileLimit = 64 * 1024;

struct Described
{
    std::string name;
    std::string version;
};

// Nothing for a slot without a driver; callers go on to the next slot, so a gap in the numbering
// hides no later driver.
std::optional<Described> Describe(int index)
{
    char name[80] = "";
    char version[80] = "";
    if (!capGetDriverDescriptionA(static_cast<WORD>(index), name, sizeof name, version,
                                  sizeof version))
        return std::nullopt;
    return Described{name, version};
}

win::Expected<std::optional<std::int32_t>> RunCamera(const std::string& url)
{
    char error[512] = "";
    const int index = capAddNetworkCameraA(url.c_str(), error, sizeof error);
    // A negative index is the failure sign; the text written to error then becomes the reason.
    if (index < 0)
        return win::Result::failure(std::string("--device: ") + error);
    return std::optional<std::int32_t>(index);
}

} // namespace

win::Expected<std::string> ReadDeviceUrlFile(const std::string& path)
{
    const win::Expected<std::string> text = win::readRegularFile(path, UrlFileLimit);
    if (!text)
        return win::Result::failure("--device-url-file " + path + ": " + text.error(),
                                    text.errorNumber());
    struct stat info
    {
    };
    // Open permissions bring a warning and no failure, and a stat that fails skips the check: the
    // text has been read by then.
    if (::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        qCWarning(lcSettings).noquote()
            << "The camera's URL file" << path.c_str()
            << "can be read by other users; a password in it is no secret (chmod 600 it)";
    // Trimming also takes off the carriage return of a file with CRLF line ends. Lines after the
    // first one with text are ignored.
    for (const QString& line : QString::fromStdString(*text).split('\n'))
        if (!line.trimmed().isEmpty())
            return line.trimmed().toStdString();
    return win::Result::failure("--device-url-file " + path + ": the file holds no URL");
}

win::Expected<std::optional<std::int32_t>> ResolveCommandLineDevice(const CommandLine& line)
{
    // The first choice that is set wins, in the order number, URL, URL file, name.
    if (line.device)
        return std::optional<std::int32_t>(*line.device);
    if (!line.deviceUrl.empty())
        return RunCamera(line.deviceUrl);
    if (!line.deviceUrlFile.empty()) {
        const win::Expected<std::string> url = ReadDeviceUrlFile(line.deviceUrlFile);
        if (!url)
            return url.result();
        return RunCamera(*url);
    }
    // Success holding an empty optional means that no driver was asked for, which callers must
    // tell apart from a failure.
    if (line.deviceName.empty())
        return std::optional<std::int32_t>();
    QStringList names;
    for (int index = 0; index < DriverCount; ++index)
        if (const std::optional<Described> driver = Describe(index)) {
            // The match is exact, upper and lower case included, and of two drivers with the same
            // name the lower number is taken. The names passed on the way are kept for the message
            // below.
            if (driver->name == line.deviceName)
                return std::optional<std::int32_t>(index);
            names << QString::fromStdString("\"" + driver->name + "\"");
        }
    return win::Result::failure("--device: no capture driver is named \"" + line.deviceName +
                                "\"; there are " + names.join(", ").toStdString());
}

std::string DeviceListing()
{
    std::string listing;
    for (int index = 0; index < DriverCount; ++index) {
        const std::optional<Described> driver = Describe(index);
        if (!driver)
            continue;
        char url[2048] = "";
        const bool network =
            capGetNetworkCameraUrlA(static_cast<WORD>(index), url, sizeof url) != FALSE;
        // A driver that is no network camera has no URL to give, and its version fills the third
        // column.
        listing += std::to_string(index) + "\t" + driver->name + "\t" +
                   (network ? std::string(url) : driver->version) + "\n";
    }
    return listing;
}

namespace {

// Query keys whose values cameras take as credentials (snapshot.cgi?user=admin&pwd=...).
bool IsSecretKey(std::string_view key)
{
    // The key is compared whole and in lower case: PWD matches, keyframe does not. The unsigned
    // char matters, since tolower is undefined for negative values.
    std::string lower(key);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* secret :
         {"pwd", "pass", "passwd", "password", "token", "auth", "key", "secret"})
        if (lower == secret)
            return true;
    return false;
}

// Overwrites from up to, but not including, to. The length stays the same, so offsets found
// earlier in the argument still hold.
void Star(char* text, std::size_t from, std::size_t to)
{
    for (std::size_t c = from; c < to; ++c)
        text[c] = '*';
}

} // namespace

void HidePasswordsInArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        const std::size_t scheme = argument.find("://");
        if (scheme == std::string_view::npos)
            continue;
        const std::size_t start = scheme + 3;
        // Without a '/', '?' or '#' the find gives npos, and min makes that the argument's end.
        const std::size_t end = std::min(argument.find_first_of("/?#", start), argument.size());
        // The userinfo ends at the last '@' before the path: a password may hold an '@'.
        const std::size_t at = argument.substr(start, end - start).rfind('@');
        if (at != std::string_view::npos)
            if (const std::size_t colon = argument.substr(start, at).find(':');
                colon != std::string_view::npos)
                Star(argv[i], start + colon + 1, start + at);
        const std::size_t query = argument.find('?', start);
        if (query == std::string_view::npos)
            continue;
        const std::size_t queryEnd = std::min(argument.find('#', query), argument.size());
        for (std::size_t field = query + 1; field < queryEnd;) {
            const std::size_t fieldEnd = std::min(argument.find('&', field), queryEnd);
            // The position counts from field, not from the argument's start, hence the field +
            // equals below.
            const std::size_t equals = argument.substr(field, fieldEnd - field).find('=');
            if (equals != std::string_view::npos && IsSecretKey(argument.substr(field, equals)))
                Star(argv[i], field + equals + 1, fieldEnd);
            field = fieldEnd + 1;
        }
    }
}
