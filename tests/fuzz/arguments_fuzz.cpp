// SPDX-License-Identifier: GPL-2.0-or-later
// The command line as anyone may type it: the arguments (split at NUL bytes) are parsed without a
// crash, and hiding their passwords changes no byte but into '*', never the program's name, and
// leaves no password of a camera's URL that QUrl reads.
#include "FuzzSupport.h"

#include "station/CommandLine.h"
#include "station/DeviceChoice.h"

#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments{"lapsecam"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\0') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    arguments.push_back(current);

    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    (void)ParseCommandLine(list);

    std::vector<std::string> hidden = arguments;
    std::vector<char*> argv;
    for (std::string& argument : hidden)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    HidePasswordsInArguments(static_cast<int>(arguments.size()), argv.data());
    fuzzing::check(hidden[0] == arguments[0]);
    for (std::size_t a = 0; a < arguments.size(); ++a) {
        fuzzing::check(hidden[a].size() == arguments[a].size());
        for (std::size_t c = 0; c < hidden[a].size(); ++c)
            fuzzing::check(hidden[a][c] == arguments[a][c] || hidden[a][c] == '*');
        const QUrl url(QString::fromStdString(arguments[a]), QUrl::StrictMode);
        // As a camera's URL is given: a scheme, then "://" (QUrl also reads "//user:pw@host").
        // A password of stars alone reads the same hidden.
        const bool starsAlone = url.password().count(QLatin1Char('*')) == url.password().size();
        if (url.isValid() && !url.scheme().isEmpty() && !url.password().isEmpty() && !starsAlone &&
            arguments[a].find(url.scheme().toStdString() + "://") == 0 &&
            arguments[a].find('#') == std::string::npos)
            fuzzing::check(QUrl(QString::fromStdString(hidden[a]), QUrl::StrictMode).password() !=
                           url.password());
    }
    return 0;
}
