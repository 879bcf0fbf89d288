// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The folder picker: a modal dialog that lets the user choose an existing folder. It passes
// through the dialog seam like every other modal dialog.

#include <string>

namespace vcl {

// Shows the picker titled Caption, opened at Directory (or its nearest existing parent; Root
// when none is given). True and the chosen folder in Directory (without a trailing "/") when
// the user chose one; false and Directory unchanged otherwise.
bool SelectDirectory(const std::string& Caption, const std::string& Root, std::string& Directory);

} // namespace vcl
