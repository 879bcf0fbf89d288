// SPDX-License-Identifier: GPL-2.0-or-later
// Windows are kept where they can be reached: a designed or stored outer rectangle moved (and
// shrunk, not below the window's minimum) into the visible area of the screen it lands on.
#include "platform/vcl/ScreenFit.h"

#include "platform/vcl/Form.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

struct FitCase
{
    const char* name;
    QRect outer;
    QSize minimum;
    QRect expected;
};

// A 1600 x 1000 screen at scale factor 2, less a 30-pixel panel at the top.
const QRect Available(0, 15, 800, 485);

TEST(ScreenFitTest, AWindowIsMovedAndShrunkOntoTheVisibleArea)
{
    const FitCase cases[] = {
        {"inside stays", QRect(100, 100, 535, 335), {535, 335}, QRect(100, 100, 535, 335)},
        {"over the right edge", QRect(278, 150, 535, 335), {535, 335}, QRect(265, 150, 535, 335)},
        {"over the bottom", QRect(10, 400, 535, 335), {535, 335}, QRect(10, 165, 535, 335)},
        {"under the panel", QRect(10, 0, 535, 335), {535, 335}, QRect(10, 15, 535, 335)},
        {"larger than the screen", QRect(300, 200, 1200, 900), {535, 335}, QRect(0, 15, 800, 485)},
        {"on a monitor now gone",
         QRect(-2000, 1400, 600, 400),
         {535, 335},
         QRect(0, 100, 600, 400)},
        {"minimum larger than the screen keeps the title bar on it",
         QRect(50, 50, 900, 600),
         {850, 520},
         QRect(0, 15, 850, 520)},
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(vcl::FitOnScreen(c.outer, c.minimum, Available), c.expected) << c.name;
}

TEST(ScreenFitTest, TheAreaIsThatOfTheScreenTheWindowLandsOnOrElseThePrimary)
{
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(vcl::AvailableAreaFor(QRect(10, 10, 100, 100)), primary);
    EXPECT_EQ(vcl::AvailableAreaFor(QRect(-5000, -5000, 100, 100)), primary);
}

TEST(ScreenFitTest, AFormShownAtADesignedPlaceOffTheScreenComesUpOnIt)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    vcl::TForm form(nullptr);
    form.SetBounds(screen.right() - 100, screen.top() + 40, 400, 300);
    form.SetMinSize(400, 300);
    form.Show();
    QApplication::processEvents();
    EXPECT_EQ(form.widget()->frameGeometry(),
              QRect(screen.left() + screen.width() - 400, screen.top() + 40, 400, 300));
}

} // namespace
