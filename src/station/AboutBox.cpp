// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/AboutBox.h"

#include "platform/vcl/Dialogs.h"

#include <QtGlobal>

#ifndef LAPSECAM_VERSION
// Puts together the title and text of the About box and shows them in a message box with an OK
// button. A build that defines no version shows "0".
#define LAPSECAM_VERSION "0"
#endif

std::string AboutTitle()
{
    return "About lapsecam";
}

std::string AboutText()
{
    // Starting from a std::string makes each + join text, where two literals could not be added.
    // qVersion() names the Qt library loaded at run time, which may differ from the one compiled
    // against.
    return std::string("lapsecam ") + LAPSECAM_VERSION +
           "\n\nA time-lapse recorder for surveillance: a frame every N milliseconds into one "
           "AVI file per clock hour, keeping the newest hours.\n\n"
           "This program is free software: you can redistribute it and/or modify it under the "
           "terms of the GNU General Public License as published by the Free Software "
           "Foundation, either version 2 of the License, or (at your option) any later "
           "version. It comes with ABSOLUTELY NO WARRANTY; see the GNU General Public License "
           "for details.\n\nBuilt with Qt " +
           qVersion() + ", FFmpeg and libjpeg-turbo.";
}

void ShowAboutBox()
{
    vcl::MessageBoxWithTitle(AboutTitle(), AboutText(), vcl::TMsgDlgType::mtInformation, vcl::mbOK);
}
