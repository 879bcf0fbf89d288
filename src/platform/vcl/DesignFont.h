// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The font the forms were designed with: 8 points at 96 pixels per inch (height -11, "MS Sans
// Serif"). Here DejaVu Sans, which every Debian desktop has, at 11 pixels, so that the captions fit
// the controls' designed pixel sizes on any screen.

#include <QFont>

namespace vcl {

QFont DesignFont();

} // namespace vcl
