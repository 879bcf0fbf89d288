// SPDX-License-Identifier: GPL-2.0-or-later
// The suites' main: a Qt application (offscreen unless a display is asked for) and the
// application object, then every test.
#include "platform/vcl/Application.h"

#include <QApplication>
#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Video Capture");
    return RUN_ALL_TESTS();
}
