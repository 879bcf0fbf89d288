// SPDX-License-Identifier: GPL-2.0-or-later
// The standard controls: buttons, edit box, label, panel alignment, bevel and combo box.
#include "platform/vcl/Bevel.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/DesignFont.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/Panel.h"
#include "support/vcl/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Gives each test a form with a panel along its bottom edge and drives the controls through the Qt
// widgets behind them. The form owns what the tests create, so nothing is deleted by hand, while
// the parent passed to make decides where a control sits. Clicks, key presses and painting go in
// at the Qt side, and the results are read back from the control, its form or the widget. Errors
// thrown in handlers end up in the scripted dialogs.
class ControlsTest : public ::testing::Test
{
protected:
    ControlsTest()
    {
        form.SetBounds(0, 0, 300, 200);
        panel = new vcl::TPanel(&form); // owned by the form
        panel->SetParent(&form);
        panel->SetBounds(0, 150, 300, 50);
    }

    // Works for control types that can be constructed from an owner alone. The owner is the form
    // whatever the parent, so a control placed on the panel still lives as long as the form.
    template <class T> T* make(vcl::TWinControl* parent)
    {
        auto* control = new T(&form); // owned by the form
        control->SetParent(parent);
        return control;
    }

    // QPushButton::click runs the connected handlers before it returns, so results can be checked
    // on the next line; on a disabled button it does nothing.
    static void click(vcl::TButton* button)
    {
        static_cast<QPushButton*>(button->widget())->click();
    }

    // Declared before the form and so destroyed after it, which keeps the recorder in place while
    // the form and its controls are taken down.
    testing_support::ScriptedDialogs dialogs;
    vcl::TForm form{nullptr};
    vcl::TPanel* panel;
};

TEST_F(ControlsTest, AButtonSetsTheModalResultOfItsFormThroughItsParentsThenRunsOnClick)
{
    auto* button = make<vcl::TButton>(panel);
    button->SetModalResult(vcl::mrOk);
    int resultSeen = -1;
    button->OnClick = [&](vcl::TObject* sender) {
        EXPECT_EQ(sender, button);
        // Reading the result inside the handler proves the order: the form already has mrOk when
        // OnClick runs. The button sits on the panel, so the form is found by going up through the
        // parents.
        resultSeen = form.ModalResult();
    };
    click(button);
    EXPECT_EQ(resultSeen, vcl::mrOk);
    EXPECT_EQ(form.ModalResult(), vcl::mrOk);
}

TEST_F(ControlsTest, ADisabledButtonTakesNoClick)
{
    auto* button = make<vcl::TButton>(panel);
    int clicks = 0;
    button->OnClick = [&](vcl::TObject*) { ++clicks; };
    button->SetEnabled(false);
    click(button);
    EXPECT_EQ(clicks, 0);
    button->SetEnabled(true);
    click(button);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, AnErrorInOnClickGoesToTheErrorBox)
{
    auto* button = make<vcl::TButton>(panel);
    button->OnClick = [](vcl::TObject*) { throw vcl::Exception("Driver not Open"); };
    click(button); // nothing crosses Qt
    // The message reaches the box with a full stop added, as its last letter calls for one.
    EXPECT_THAT(dialogs.texts(), ElementsAre("Driver not Open."));
}

// The keys are sent to the edit box, which has no use for them here, and have to find their way to
// the buttons on another parent.
TEST_F(ControlsTest, EnterClicksTheDefaultButtonAndEscapeTheCancelButton)
{
    auto* edit = make<vcl::TEdit>(&form);
    auto* ok = make<vcl::TButton>(panel);
    ok->SetDefault(true);
    ok->SetModalResult(vcl::mrOk);
    auto* cancel = make<vcl::TButton>(panel);
    cancel->SetCancel(true);
    cancel->SetModalResult(vcl::mrCancel);
    form.Show();
    QApplication::setActiveWindow(form.widget());
    edit->SetFocus();
    const auto press = [&](Qt::Key key) {
        // Clears the result of the previous press, so what is returned can only come from this
        // one.
        form.SetModalResult(vcl::mrNone);
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(edit->widget(), &event);
        return form.ModalResult();
    };
    EXPECT_EQ(press(Qt::Key_Return), vcl::mrOk);
    EXPECT_EQ(press(Qt::Key_Enter), vcl::mrOk);
    EXPECT_EQ(press(Qt::Key_Escape), vcl::mrCancel);
    // A disabled default button is not clicked, and Return falls through without a result.
    ok->SetEnabled(false);
    EXPECT_EQ(press(Qt::Key_Return), vcl::mrNone);
    // Enabled again first, so that the last press fails only because the button is no longer the
    // default.
    ok->SetEnabled(true);
    ok->SetDefault(false);
    EXPECT_EQ(press(Qt::Key_Return), vcl::mrNone);
}

TEST_F(ControlsTest, AnEditBoxReportsEveryChangeAndPublishesItsText)
{
    auto* edit = make<vcl::TEdit>(&form);
    std::vector<std::string> changes;
    edit->OnChange = [&](vcl::TObject*) { changes.push_back(edit->Text()); };
    edit->SetText("C:/VIDEO/");
    ASSERT_TRUE(edit->GetPublished("Text"));
    EXPECT_EQ(edit->GetPublished("Text")->text, "C:/VIDEO/");
    // The type is left at its default, which the box accepts as text; switched to Float, the same
    // value is refused and the text stays. That is why only two changes are reported.
    vcl::PublishedValue value;
    value.text = "/srv/cam/";
    EXPECT_TRUE(edit->SetPublished("Text", value));
    EXPECT_FALSE(edit->GetPublished("Value"));
    value.type = vcl::PublishedValue::Type::Float;
    EXPECT_FALSE(edit->SetPublished("Text", value));
    EXPECT_THAT(changes, ElementsAre("C:/VIDEO/", "/srv/cam/"));
}

TEST_F(ControlsTest, ALabelTakesTheSizeOfItsCaptionInItsParentsFont)
{
    // The label has no font of its own and takes this one from its parent, so the metrics below
    // measure the same font.
    form.widget()->setFont(vcl::DesignFont());
    auto* label = new vcl::TLabel(&form); // owned by the form
    label->SetBounds(13, 11, 5, 5);
    label->SetParent(&form);
    label->SetCaption("Capture Frame every");
    const QFontMetrics metrics(vcl::DesignFont());
    EXPECT_EQ(label->Left(), 13);
    EXPECT_EQ(label->Top(), 11);
    EXPECT_GE(label->Width(), metrics.horizontalAdvance("Capture Frame every"));
    // Leaves fewer than 6 pixels for anything beyond the text itself.
    EXPECT_LT(label->Width(), metrics.horizontalAdvance("Capture Frame every") + 6);
    const int wide = label->Width();
    label->SetCaption("ms");
    EXPECT_LT(label->Width(), wide);
    // From here the label keeps the width it had for "ms", so the long caption no longer widens
    // it.
    label->SetAutoSize(false);
    label->SetCaption("Capture Frame every");
    EXPECT_LT(label->Width(), wide);
}

// One label counts on from caption to caption while the other is emptied first and so measures
// anew each time. If the counting label kept an old size, say on going from 9 to 10 where a digit
// is added, the two would differ.
TEST_F(ControlsTest, ACounterLabelHasTheSizeOfItsCaptionAsItCounts)
{
    form.widget()->setFont(vcl::DesignFont());
    auto* label = new vcl::TLabel(&form);
    label->SetParent(&form);
    auto* fresh = new vcl::TLabel(&form);
    fresh->SetParent(&form);
    auto expectFreshSize = [&](const std::string& caption) {
        SCOPED_TRACE(caption);
        label->SetCaption(caption);
        fresh->SetCaption("");
        fresh->SetCaption(caption);
        EXPECT_EQ(label->Width(), fresh->Width());
        EXPECT_EQ(label->Height(), fresh->Height());
    };
    for (const char* caption : {"Captured Frames: 8", "Captured Frames: 9", "Captured Frames: 10",
                                "Captured Frames: 11", "Captured Frames: 117"})
        expectFreshSize(caption);
}

// Caption() is current at once, but the Qt label may lag behind while nobody can see it. A caption
// that needs a new size goes through immediately; one of the same shape, such as 9 after 8, waits
// until the label is shown or painted.
TEST_F(ControlsTest, ACounterNobodySeesIsShownAsItStandsOnceItIsShownOrPainted)
{
    form.widget()->setFont(vcl::DesignFont());
    auto* label = new vcl::TLabel(&form);
    label->SetParent(&form);
    auto* shown = static_cast<QLabel*>(label->widget());
    label->SetCaption("Captured Frames: 8");
    EXPECT_EQ(shown->text(), "Captured Frames: 8"); // a new size is measured at once

    // The form is not shown yet: the count goes to Qt when it is.
    label->SetCaption("Captured Frames: 9");
    EXPECT_EQ(label->Caption(), "Captured Frames: 9");
    EXPECT_EQ(shown->text(), "Captured Frames: 8");
    form.Show();
    EXPECT_EQ(shown->text(), "Captured Frames: 9");
    // On a visible form that paints, nothing is put off.
    label->SetCaption("Captured Frames: 7");
    EXPECT_EQ(shown->text(), "Captured Frames: 7");

    // A form that paints nothing (headless): the count is put in when the label is painted.
    form.widget()->setUpdatesEnabled(false);
    label->SetCaption("Captured Frames: 6");
    // The form is still visible, but with updates off the 6 is held back; grabbing the widget
    // paints it and so brings the text up to date.
    EXPECT_EQ(shown->text(), "Captured Frames: 7");
    (void)shown->grab();
    EXPECT_EQ(shown->text(), "Captured Frames: 6");
    form.widget()->setUpdatesEnabled(true);
    label->SetCaption("Captured Frames: 5");
    EXPECT_EQ(shown->text(), "Captured Frames: 5");
}

// The bottom panel keeps its height of 50 and the top one its 20, both taking the full width; the
// client panel gets what is left. In a client area 200 high that is 130, starting at 20.
TEST_F(ControlsTest, AlignedPanelsFollowTheirParent)
{
    panel->SetAlign(vcl::TAlign::alBottom);
    auto* top = make<vcl::TPanel>(&form);
    // Only the height of 20 survives the alignment; the width of 10 is replaced by the form's.
    top->SetBounds(0, 0, 10, 20);
    top->SetAlign(vcl::TAlign::alTop);
    auto* client = make<vcl::TPanel>(&form);
    client->SetAlign(vcl::TAlign::alClient);
    const int w = form.ClientWidth();
    const int h = form.ClientHeight();
    EXPECT_EQ(panel->widget()->geometry(), QRect(0, h - 50, w, 50));
    EXPECT_EQ(top->widget()->geometry(), QRect(0, 0, w, 20));
    EXPECT_EQ(client->widget()->geometry(), QRect(0, 20, w, h - 70));

    // Shown before resizing, because Qt holds back the resize event of a hidden widget until it is
    // shown.
    form.Show();
    form.SetBounds(0, 0, 640, 480);
    const int w2 = form.ClientWidth();
    const int h2 = form.ClientHeight();
    EXPECT_GT(w2, w);
    EXPECT_EQ(panel->widget()->geometry(), QRect(0, h2 - 50, w2, 50));
    EXPECT_EQ(client->widget()->geometry(), QRect(0, 20, w2, h2 - 70));

    client->SetAlign(vcl::TAlign::alNone); // stays where it was
    form.SetBounds(0, 0, 400, 300);
    EXPECT_EQ(client->widget()->geometry(), QRect(0, 20, w2, h2 - 70));
}

// Qt paints children in list order, so a lower index lies further down. The bevel is made after
// the label and still has to come before it.
TEST_F(ControlsTest, ABevelLiesBelowTheControlsItFrames)
{
    auto* label = make<vcl::TLabel>(panel);
    auto* bevel = make<vcl::TBevel>(panel);
    // A reference, not a copy, so the lookups see the order as it stands.
    const QObjectList& children = panel->widget()->children();
    const auto at = [&](QWidget* w) { return children.indexOf(w); };
    EXPECT_LT(at(bevel->widget()), at(label->widget())); // painted first
    EXPECT_TRUE(bevel->widget()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ControlsTest, AComboBoxListsCopiesOfItsItems)
{
    auto* combo = make<vcl::TComboBox>(&form);
    combo->SetStyle(vcl::TComboBoxStyle::csDropDownList);
    EXPECT_FALSE(static_cast<QComboBox*>(combo->widget())->isEditable());
    vcl::TStringList drivers;
    drivers.Add("Test Pattern 1.0");
    drivers.Add("USB Camera 6.1");
    combo->SetItems(drivers);
    drivers.Clear(); // the box holds its own copy
    EXPECT_EQ(combo->Items().Count(), 2);
    EXPECT_EQ(static_cast<QComboBox*>(combo->widget())->count(), 2);
    // Filling the list selects nothing, although a plain QComboBox that is not editable would pick
    // its first item.
    EXPECT_EQ(combo->ItemIndex(), -1);
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "USB Camera 6.1");
    for (int outside : {2, -1, -5}) {
        // Back to a valid item on each pass, so the -1 comes from the index under test and is not
        // left over. With two items, 2 is the first index past the end.
        combo->SetItemIndex(1);
        combo->SetItemIndex(outside);
        EXPECT_EQ(combo->ItemIndex(), -1) << outside;
    }
}

} // namespace
