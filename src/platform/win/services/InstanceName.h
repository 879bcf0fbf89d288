// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The name that tells this copy of the program from the others on the machine (a profile's
// name), for the log's lines and the claims others read; empty for a copy with none. Set once
// at the start, before the log format is installed.

#include <string>

namespace win {

void setInstanceName(std::string name);
const std::string& instanceName();

} // namespace win
