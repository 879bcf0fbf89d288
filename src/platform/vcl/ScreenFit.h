// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Keeps a window's outer rectangle on the visible part of a screen: a designed or stored
// placement made on a larger screen (or another scale factor, or a monitor since unplugged)
// would otherwise put the window partly or wholly out of reach.

#include <QRect>
#include <QSize>

namespace vcl {

// The rectangle moved, and shrunk down to minimum if need be, into available. When even the
// minimum does not fit, the window keeps its top-left corner (its title bar) in the area.
QRect FitOnScreen(const QRect& outer, const QSize& minimum, const QRect& available);

// The available area (the screen less panels and docks) of the screen that outer lies on most,
// or of the primary screen when it lies on none.
QRect AvailableAreaFor(const QRect& outer);

} // namespace vcl
