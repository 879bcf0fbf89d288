// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A new or renamed file is only safe from power loss once its folder's entry is on the disk.

#include <string>

namespace win {

// Opens folder and syncs it with syncFd (fsync unless a caller routes its syncs elsewhere):
// 0, or the errno of the open or the sync.
int syncFolder(const std::string& folder, int (*syncFd)(int fd) = nullptr);

} // namespace win
