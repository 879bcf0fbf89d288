// SPDX-License-Identifier: GPL-2.0-or-later
// The real message box: wide enough that the window manager has room for its whole title.
#include "platform/vcl/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include <gmock/gmock.h>

namespace {

struct Shown
{
    int width = 0;
    int titleWidth = 0;
};

// Looks at the box once it is up, then presses its first button.
Shown showAndPress(const std::string& title, const std::string& text)
{
    Shown shown;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box->buttons().isEmpty())
            return;
        look.stop();
        QFont bold = box->font();
        bold.setBold(true);
        shown.width = box->width();
        shown.titleWidth = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
        box->buttons().front()->click();
    });
    look.start();
    vcl::MessageBoxWithTitle(title, text, vcl::TMsgDlgType::mtError, vcl::mbOK);
    return shown;
}

TEST(MessageBox, AShortTextUnderALongerTitleLeavesRoomForTheTitle)
{
    const struct
    {
        const char* title;
        const char* text;
    } cases[] = {
        {"Video Capture", "Driver not Open."},
        {"A title far longer than the text of the box below it", "No."},
    };
    for (const auto& c : cases) {
        const Shown shown = showAndPress(c.title, c.text);
        ASSERT_GT(shown.titleWidth, 0) << c.title;
        // The window manager's buttons and icon take about a hundred pixels of the title bar.
        EXPECT_GE(shown.width, shown.titleWidth + 100) << c.title;
    }
}

} // namespace
