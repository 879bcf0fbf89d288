// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/DesktopIdentity.h"

#include <QApplication>
#include <QIcon>

void InstallDesktopIdentity()
{
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
    // The icon built in, so that it shows before (or without) an installation; the theme's
    // icon of the same name goes first where one is installed.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("lapsecam"),
                                                 QIcon(QStringLiteral(":/icons/lapsecam.svg"))));
}
