// SPDX-License-Identifier: GPL-2.0-or-later
// The popup menu: a right click on the control or on a panel inside it opens it, an item's
// shortcut works anywhere in the window, a handler's error goes to the error box, and nothing
// of the layout changes.
#include "platform/vcl/Edit.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/PopupMenu.h"
#include "support/vcl/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>
#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class PopupMenuTest : public ::testing::Test
{
protected:
    PopupMenuTest()
    {
        form.SetBounds(0, 0, 300, 200);
        panel = new vcl::TPanel(&form); // owned by the form, as the menu
        panel->SetParent(&form);
        panel->SetBounds(0, 0, 300, 150);
        edit = new vcl::TEdit(&form);
        edit->SetParent(panel);
        edit->SetBounds(10, 10, 100, 21);
        menu = new vcl::TPopupMenu(&form);
        menu->Add("Schedule...", "Ctrl+H", [this](vcl::TObject* sender) {
            EXPECT_EQ(sender, menu);
            ++clicks;
        });
        menu->SetPopupComponent(&form);
    }
    ~PopupMenuTest() override { menu->menu()->hide(); }

    // A right click as the window system sends it, at a point of widget.
    static void rightClick(QWidget* widget, QPoint at)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
    }

    testing_support::ScriptedDialogs dialogs;
    vcl::TForm form{nullptr};
    vcl::TPanel* panel;
    vcl::TEdit* edit;
    vcl::TPopupMenu* menu;
    int clicks = 0;
};

TEST_F(PopupMenuTest, ARightClickOnAPanelOfTheWindowOpensTheMenu)
{
    form.Show();
    rightClick(panel->widget(), {200, 100});
    EXPECT_TRUE(menu->menu()->isVisible());
    ASSERT_EQ(menu->Count(), 1);
    EXPECT_EQ(menu->menu()->actions(), QList<QAction*>{menu->Item(0)});
    menu->Item(0)->trigger();
    EXPECT_EQ(clicks, 1);
}

TEST_F(PopupMenuTest, TheShortcutWorksAnywhereInTheWindow)
{
    form.Show();
    QApplication::setActiveWindow(form.widget());
    edit->SetFocus();
    QKeyEvent event(QEvent::KeyPress, Qt::Key_H, Qt::ControlModifier);
    QApplication::sendEvent(edit->widget(), &event);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(menu->menu()->isVisible());
}

TEST_F(PopupMenuTest, AnErrorOfTheHandlerGoesToTheErrorBox)
{
    menu->Add("Recordings...", "", [](vcl::TObject*) { throw vcl::Exception("No recordings"); });
    ASSERT_EQ(menu->Count(), 2);
    menu->Item(1)->trigger(); // nothing crosses Qt
    EXPECT_THAT(dialogs.texts(), ElementsAre("No recordings."));
}

TEST_F(PopupMenuTest, TheLayoutIsAsItWas)
{
    EXPECT_EQ(panel->widget()->geometry(), QRect(0, 0, 300, 150));
    EXPECT_EQ(edit->widget()->geometry(), QRect(10, 10, 100, 21));
    EXPECT_EQ(form.widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1)
        << "the menu is no child of the window";
}

} // namespace
