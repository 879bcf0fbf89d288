// SPDX-License-Identifier: GPL-2.0-or-later
// The notice over a picture: one line per source, hidden with none, always above what the
// widget holds (a child added later included), across its top, and no obstacle to the mouse.
#include "platform/vcl/BannerOverlay.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(BannerOverlayTest, OneLinePerSourceInTheOrderTheySpokeAndHiddenWithNone)
{
    QWidget area;
    area.resize(320, 240);
    auto* banner = new vcl::BannerOverlay(&area);
    EXPECT_EQ(banner->shownText(), "");
    banner->setLine("recording", "Not recording: no room");
    banner->setLine("join", "Joining 20240305_07.AVI: 10 %");
    EXPECT_EQ(banner->shownText(), "Not recording: no room\nJoining 20240305_07.AVI: 10 %");
    banner->setLine("recording", "Not recording: no folder");
    EXPECT_EQ(banner->shownText(), "Not recording: no folder\nJoining 20240305_07.AVI: 10 %");
    banner->setLine("recording", "");
    EXPECT_EQ(banner->shownText(), "Joining 20240305_07.AVI: 10 %");
    EXPECT_FALSE(banner->isHidden());
    banner->setLine("join", "");
    EXPECT_EQ(banner->shownText(), "");
    EXPECT_TRUE(banner->isHidden());
}

TEST(BannerOverlayTest, StaysAboveAPictureAddedLaterAcrossTheTopAndLetsTheMouseThrough)
{
    QWidget area;
    area.resize(320, 240);
    auto* banner = new vcl::BannerOverlay(&area);
    banner->setLine("recording", "Not recording: cannot open /media/usb/lapse/20240305_07.AVI");
    auto* picture = new QWidget(&area); // the capture window, made after the notice
    picture->setGeometry(0, 0, 320, 240);
    area.show();
    QApplication::processEvents();
    EXPECT_EQ(area.childAt(10, 5), picture); // the mouse reaches the picture below
    EXPECT_EQ(area.children().back(), banner);
    EXPECT_EQ(banner->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(banner->width(), 320);
    EXPECT_GT(banner->height(), 0);
    EXPECT_LT(banner->height(), 240);
    area.resize(500, 400);
    QApplication::processEvents();
    EXPECT_EQ(banner->width(), 500);
}

} // namespace
