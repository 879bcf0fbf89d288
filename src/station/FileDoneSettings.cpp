// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/FileDoneSettings.h"

#include "platform/vcl/Exception.h"
#include "platform/vcl/TRegistry.h"

#include <climits>

// Collects the on-file-done settings from two places: the command line's text, when given, takes
// the place of the stored "Command", even when it is empty. The timeout comes from the registry in
// both cases. A missing key leaves the defaults, and a value that cannot be used leaves its
// default and adds a line to problems.
FileDoneSettings ReadFileDoneSettings(const std::string& programKey,
                                      const std::optional<std::string>& commandLine)
{
    FileDoneSettings settings;
    if (commandLine)
        settings.command = *commandLine;
    vcl::TRegistry registry;
    if (!registry.OpenKeyReadOnly("\\" + programKey + "\\On file done"))
        return settings;
    try {
        if (!commandLine)
            settings.command = registry.ReadString("Command");
        if (registry.ValueExists("TimeoutSeconds")) {
            const std::string text = registry.ReadString("TimeoutSeconds");
            std::size_t used = 0;
            long seconds = 0;
            try {
                seconds = std::stol(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // "30s" stops stol at used 2 of 3 characters and is refused. Empty text needs its own
            // test, since used and size are both 0. The upper bound, 2147483 seconds, keeps the
            // milliseconds within an int.
            if (used != text.size() || text.empty() || seconds < 1 || seconds > INT_MAX / 1000)
                settings.problems.push_back("\"TimeoutSeconds\" is \"" + text +
                                            "\", not a number of seconds from 1 up: 3600 is used");
            else
                settings.timeout = std::chrono::seconds(seconds);
        }
    } catch (const vcl::Exception& e) {
        settings.problems.push_back(e.Message());
    }
    return settings;
}
