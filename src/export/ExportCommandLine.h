// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The command line of `lapsecam export`: its own options, parsed apart from the window's.

#include "export/ExportRequest.h"

#include <string>
#include <vector>

struct ExportCommandLine
{
    enum class Action { Run, Help, Error };
    Action action = Action::Run;
    ExportRequest request;
    std::string text; // what Help and Error print
};

// The arguments after "export". Dates are local time, "YYYY-MM-DD HH:MM[:SS]".
ExportCommandLine ParseExportCommandLine(const std::vector<std::string>& arguments);

// "2m", "90s", "1h30m", "45": a positive length; nothing for anything else.
std::optional<std::chrono::milliseconds> ParseExportLength(const std::string& text);
