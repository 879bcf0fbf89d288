// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A folder only its user can enter (mode 0700), for locks and state files: made where it is
// missing, refused where it is a link, another user's, or open to others, since a folder in
// /tmp can be made by anyone first.

#include "platform/win/Result.h"

#include <string>

namespace win {

// Makes folder and its missing parents below an existing one; each folder made gets 0700. The
// last folder must then be a real folder of this user that nobody else may enter.
Result makePrivateFolder(const std::string& folder);

} // namespace win
