// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A new or renamed file is only safe from power loss once its folder's entry is on the disk.

#include "platform/win/Result.h"

#include <functional>
#include <string>

namespace win {

// Opens folder and syncs it: with fsync, or with sync when a caller routes its syncs elsewhere
// (given the descriptor and the failure's text). A failure reads "Cannot sync the folder
// <folder>: <errno text>", its errno kept.
using FolderSyncFunction = std::function<Result(int fd, const std::string& what)>;
Result syncFolder(const std::string& folder, const FolderSyncFunction& sync = nullptr);

} // namespace win
