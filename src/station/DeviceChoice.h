// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The driver that --device or --device-url-file names, and --list-devices: the drivers by number
// as the capture-window binding lists them, network cameras included.

#include "station/CommandLine.h"

#include "platform/win/Result.h"

#include <cstdint>
#include <optional>
#include <string>

// The driver number the command line chose: a number as it is; a name looked up in the driver
// list; a URL, given or read from the file, made a network camera for this run. Nothing when
// the command line chose no driver; the reason when it names none.
win::Expected<std::optional<std::int32_t>> ResolveCommandLineDevice(const CommandLine& line);

// One line per driver: its number, a tab, its name, a tab, its version or, for a network
// camera, its URL as it may be shown.
std::string DeviceListing();

// The URL of a network camera from a file: its first line that is not blank. Warns in the log
// when others than its owner may read it.
win::Expected<std::string> ReadDeviceUrlFile(const std::string& path);

// Overwrites, in place, the password of every URL among the arguments (and the values of its
// query keys cameras take as credentials, pwd= and the like) with '*', so that the
// process list shows it no longer once the program has read its arguments. Other users may have
// seen it before that: the help says so.
void HidePasswordsInArguments(int argc, char** argv);
