// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/rx/RxSpinEdit.h"

#include "platform/vcl/Form.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <gmock/gmock.h>

namespace {

// MaxFiles as the main window has it: 24 to 744, 120.
void configure(rx::TRxSpinEdit& spin)
{
    // The limits go in before the value because SetValue clamps to the range in force; 120 lies
    // between 24 and 744, so each test starts with the text "120".
    spin.SetMinValue(24);
    spin.SetMaxValue(744);
    spin.SetValue(120);
}

// Pairs a text put into the box with the number Value() has to read from it. The text need not be
// in range or even a number.
struct TextCase
{
    std::string text;
    double value;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the case in its output;
// the quotes keep the empty text and " 77 " legible.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class SpinEditTextTest : public testing::TestWithParam<TextCase>
{
};

// SetText stores the text as given, and Value() parses it when asked without applying the limits.
// So "1000" reads as 1000 although the maximum is 744, and "100.5", not being a whole number,
// reads as the minimum 24.
TEST_P(SpinEditTextTest, ValueIsTheTextAsAWholeNumberUnclampedOrTheMinimum)
{
    rx::TRxSpinEdit spin(nullptr);
    configure(spin);
    spin.SetText(GetParam().text);
    EXPECT_EQ(spin.Value(), GetParam().value);
    EXPECT_EQ(spin.Text(), GetParam().text); // reading never corrects
}

// Blanks around the digits are ignored. The eleven-digit text does not fit a 32-bit int and counts
// as no number: it gives the minimum 24, not the nearer limit 744.
INSTANTIATE_TEST_SUITE_P(Texts, SpinEditTextTest,
                         testing::Values(TextCase{"120", 120}, TextCase{"5", 5},
                                         TextCase{"1000", 1000}, TextCase{" 77 ", 77},
                                         TextCase{"-3", -3}, TextCase{"100.5", 24},
                                         TextCase{"word", 24}, TextCase{"", 24},
                                         TextCase{"99999999999", 24}));

struct SetCase
{
    double set;
    std::string shown;
};

void PrintTo(const SetCase& c, std::ostream* os)
{
    *os << c.set;
}

class SpinEditSetTest : public testing::TestWithParam<SetCase>
{
};

// Unlike SetText, SetValue corrects on the way in, so the text already shows the clamped, rounded
// number.
TEST_P(SpinEditSetTest, SettingClampsAndRoundsHalfToEven)
{
    rx::TRxSpinEdit spin(nullptr);
    configure(spin);
    spin.SetValue(GetParam().set);
    EXPECT_EQ(spin.Text(), GetParam().shown);
}

// The two ties show the rounding: 100.5 goes down to 100 and 101.5 up to 102, the even neighbour
// each time. The values of 1e300 size fit no integer type, so the limits must be dealt with before
// any conversion to one.
INSTANTIATE_TEST_SUITE_P(Values, SpinEditSetTest,
                         testing::Values(SetCase{120, "120"}, SetCase{5, "24"},
                                         SetCase{1000, "744"}, SetCase{100.5, "100"},
                                         SetCase{101.5, "102"}, SetCase{23.5, "24"},
                                         SetCase{744.4, "744"}, SetCase{-1e300, "24"},
                                         SetCase{1e300, "744"}));

// The published property follows the same rules as the direct calls: reading gives the 5 as typed,
// while writing 1000 passes through the clamp and shows 744.
TEST(SpinEditTest, PublishesValueAsANumberAndSetsItClamped)
{
    rx::TRxSpinEdit spin(nullptr);
    configure(spin);
    spin.SetText("5");
    const auto value = spin.GetPublished("Value");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, vcl::PublishedValue::Type::Float);
    EXPECT_EQ(value->number, 5);
    EXPECT_TRUE(spin.SetPublished("Value", {vcl::PublishedValue::Type::Float, {}, 1000}));
    EXPECT_EQ(spin.Text(), "744");
    // An unknown property name gives an empty optional, not an exception.
    EXPECT_FALSE(spin.GetPublished("Colour").has_value());
}

// No increment is set here, so three steps from 120 rely on the default of 1 to reach 123.
TEST(SpinEditTest, StepsByTheIncrementWithinTheRange)
{
    rx::TRxSpinEdit spin(nullptr);
    configure(spin);
    // The cast is unchecked: it holds only as long as the control's widget is a Qt spin box.
    auto* box = static_cast<QAbstractSpinBox*>(spin.widget());
    box->stepBy(3);
    EXPECT_EQ(spin.Text(), "123");
    spin.SetValue(744);
    box->stepUp();
    EXPECT_EQ(spin.Text(), "744");
    spin.SetText("5"); // typed, not yet corrected
    // A step ends inside the range even when it starts outside: from 5 it shows 24, not 4.
    box->stepDown();
    EXPECT_EQ(spin.Text(), "24");
}

TEST(SpinEditTest, ReportsEveryChangeOfItsText)
{
    rx::TRxSpinEdit spin(nullptr);
    configure(spin);
    int changes = 0;
    // Attached after configure, so setting the initial 120 is not counted. The 7 is out of range
    // but brings no correcting second change, which keeps the total at 2.
    spin.OnChange = [&](vcl::TObject* sender) {
        EXPECT_EQ(sender, &spin);
        ++changes;
    };
    spin.SetValue(200);
    spin.SetText("7");
    EXPECT_EQ(changes, 2);
}

// A form with the spin edit and a second box to take the focus.
class SpinEditFocusTest : public testing::Test
{
protected:
    SpinEditFocusTest()
    {
        form.SetBounds(10, 10, 300, 200);
        spin->SetParent(&form);
        spin->SetBounds(10, 10, 80, 24);
        configure(*spin);
        other.setParent(form.widget());
        other.setGeometry(10, 50, 80, 24);
        // Qt gives the keyboard focus only to a visible widget in the active window, so showing
        // and activating come before SetFocus, and the events are processed before a test looks at
        // the focus.
        form.Show();
        QApplication::setActiveWindow(form.widget());
        spin->SetFocus();
        QApplication::processEvents();
    }

    QLineEdit* editor() const { return spin->widget()->findChild<QLineEdit*>(); }

    void type(const QString& text)
    {
        // The presses carry only text, with no key code, and go straight to the inner line edit,
        // so each character meets its input filter in turn.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor(), &press);
        }
    }

    vcl::TForm form{nullptr};
    rx::TRxSpinEdit* spin = new rx::TRxSpinEdit(&form); // owned by the form
    // Declared after the form, so it is destroyed first and leaves its Qt parent; otherwise the
    // form's widget would try to delete a member object.
    QLineEdit other;
};

TEST_F(SpinEditFocusTest, TypedValueStaysUntilTheFocusGoesThenIsCorrected)
{
    ASSERT_TRUE(spin->Focused());
    // With the old text selected, the 5 replaces 120 instead of being added to it.
    editor()->selectAll();
    type("5");
    EXPECT_EQ(spin->Text(), "5");
    EXPECT_EQ(spin->Value(), 5);
    other.setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(spin->Focused());
    EXPECT_EQ(spin->Text(), "24");
}

// The reason carried by the focus event decides: losing the active window leaves the 5 alone,
// while tabbing away corrects it to 24. The events are sent directly, so no real focus change is
// needed.
TEST_F(SpinEditFocusTest, WindowLosingTheActivationKeepsTheTypedText)
{
    spin->SetText("5");
    QFocusEvent deactivated(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(spin->widget(), &deactivated);
    EXPECT_EQ(spin->Text(), "5");
    QFocusEvent tabbedAway(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(spin->widget(), &tabbedAway);
    EXPECT_EQ(spin->Text(), "24");
}

TEST_F(SpinEditFocusTest, TypingTakesOnlyWhatCanMakeAWholeNumber)
{
    editor()->selectAll();
    // The x and the point are refused one by one and the rest still goes in: 1, 2 and 5 make 125.
    type("1x2.5");
    EXPECT_EQ(spin->Text(), "125");
}

TEST_F(SpinEditFocusTest, TextThatIsNoNumberBecomesTheMinimumOnLeaving)
{
    // SetText bypasses the filter that typing meets, which is how a word gets into the box at all.
    spin->SetText("many");
    other.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(spin->Text(), "24");
}

} // namespace
