// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// `lapsecam export`: one video of a span of time from the hourly recordings, made without a
// display beside a running recording (it only reads, and claims no folder). It writes to a
// hidden name beside the output and renames it at the end, so a cancelled, failed or killed
// export never leaves a file that looks finished.

#include "export/ExportRequest.h"
#include "platform/avicap/base/Result.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The recording folder of the settings (of a profile, when one is named).
using ExportFolderOfSettings =
    std::function<avicap::Expected<std::string>(const std::optional<std::string>& profile)>;

// Exit status: 0 done, 1 failed (no frame in the range, a full disk ...), 2 bad arguments,
// 128 + the signal when cancelled.
int RunExportCommand(const std::vector<std::string>& arguments,
                     const ExportFolderOfSettings& settingsFolder);

// The output of request against the recording folder: its folder there, no file by its name
// yet, and outside the recording folder, where the recording's disk reserve would delete
// recordings to make room for it.
avicap::Result CheckExportOutput(const ExportRequest& request, const std::string& folder);
