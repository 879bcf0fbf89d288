// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The About box: the program's name, version and licence, shown on F1 in the main window.

#include <string>

// The box's title and text.
std::string AboutTitle();
std::string AboutText();
void ShowAboutBox();
