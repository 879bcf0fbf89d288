// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/DesignFont.h"

namespace vcl {

// Builds a new font on each call, with a style hint that steers Qt to another sans-serif face if
// the named family is missing.
QFont DesignFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

} // namespace vcl
