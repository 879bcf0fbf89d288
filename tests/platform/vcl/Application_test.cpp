// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Application.h"

#include "platform/vcl/CustomControl.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/Form.h"
#include "platform/win/Window.h"
#include "support/vcl/ScriptedDialogs.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gmock/gmock.h>

#include <stdexcept>

using testing_support::ScriptedDialogs;

namespace {

// Follows an exception from the handler that throws it to the box the user sees, then checks
// message boxes, mouse clicks, ownership and title bar flags. ExceptionText makes the message,
// adding a full stop where needed, and dispatchGuarded catches what a handler throws and shows
// that message. ScriptedDialogs takes the place of real boxes: it records each request and hands
// back prepared answers, so it has to exist before the code that opens a box. The control and form
// tests instead work on the Qt widgets behind the classes.
struct FullStopCase
{
    std::string message;
    std::string shown;
};

// Names a case by its message alone, quoted so that the empty one can be seen.
void PrintTo(const FullStopCase& c, std::ostream* os)
{
    *os << '"' << c.message << '"';
}

class FullStopTest : public testing::TestWithParam<FullStopCase>
{
};

TEST_P(FullStopTest, AFullStopIsAppendedOnlyAfterABytePastTheStop)
{
    // Wraps the exception without throwing it, giving ExceptionText the same kind of pointer a
    // catch block would get from std::current_exception.
    const auto error = std::make_exception_ptr(vcl::Exception(GetParam().message));
    EXPECT_EQ(vcl::TApplication::ExceptionText(error), GetParam().shown);
}

// The last byte is compared with the full stop, 0x2E. The letter n (0x6E) and the digit 5 (0x35)
// lie above it and get a stop; the closing bracket (0x29) lies below and gets none. An empty
// message has no last byte and stays empty.
INSTANTIATE_TEST_SUITE_P(Texts, FullStopTest,
                         testing::Values(FullStopCase{"Driver not Open", "Driver not Open."},
                                         FullStopCase{"Ends in a stop.", "Ends in a stop."},
                                         FullStopCase{"In brackets (x)", "In brackets (x)"},
                                         FullStopCase{"Counted 5", "Counted 5."},
                                         FullStopCase{"", ""}));

// Three kinds of throw are covered: a library exception, a standard one whose what() text is used,
// and an int, which carries no text and so becomes "Unknown error." Each call returns normally, or
// the last handler would never run.
TEST(ApplicationTest, ThrowingHandlerShowsTheErrorBoxAndTheLoopGoesOn)
{
    ScriptedDialogs dialogs;
    bool laterRan = false;
    win::dispatchGuarded([] { throw vcl::EConvertError("'abc' is not a valid integer value"); });
    win::dispatchGuarded([] { throw std::runtime_error("bad_alloc or so"); });
    win::dispatchGuarded([] { throw 5; });
    win::dispatchGuarded([&] { laterRan = true; });
    EXPECT_TRUE(laterRan);
    EXPECT_THAT(dialogs.texts(), testing::ElementsAre("'abc' is not a valid integer value.",
                                                      "bad_alloc or so.", "Unknown error."));
    for (const auto& request : dialogs.shown()) {
        EXPECT_EQ(request.title, "Video Capture");
        EXPECT_EQ(request.buttons, vcl::mbOK);
        EXPECT_EQ(request.icon, vcl::TMsgDlgType::mtError);
    }
}

TEST(ApplicationTest, MessageDlgTakesTheTitleOfItsKindAndTheFirstButtonAsDefault)
{
    ScriptedDialogs dialogs;
    // The answer is queued before the call because MessageDlg returns it straight away.
    dialogs.answer(vcl::mrNo);
    EXPECT_EQ(vcl::MessageDlg("Files?", vcl::TMsgDlgType::mtWarning, vcl::mbYes | vcl::mbNo, 0),
              vcl::mrNo);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const auto& box = dialogs.shown()[0];
    EXPECT_EQ(box.title, "Warning");
    // Yes is the first of the two buttons and so the default; with no Cancel button, Escape counts
    // as No.
    EXPECT_EQ(box.defaultResult, vcl::mrYes);
    EXPECT_EQ(box.escapeResult, vcl::mrNo);
}

// Adds nothing but the inherited constructors; the counting is done by the handlers the test
// attaches.
class ClickCounter : public vcl::TCustomControl
{
public:
    using TCustomControl::TCustomControl;
};

TEST(CustomControlTest, DoubleClickOnTheWidgetFiresOnDblClickOnceAndClickOnce)
{
    vcl::TForm form(nullptr);
    ClickCounter control(&form);
    control.SetParent(&form);
    control.SetBounds(10, 10, 100, 80);
    control.Handle();
    int clicks = 0, doubleClicks = 0;
    control.OnClick = [&](vcl::TObject*) { ++clicks; };
    control.OnDblClick = [&](vcl::TObject*) { ++doubleClicks; };
    const QPointF at(5, 5);
    QWidget* w = control.widget();
    // This is Qt's order for a double click: the second press arrives as a MouseButtonDblClick,
    // followed by an ordinary release. That second release must not count as another click. The
    // second item of each pair is the set of buttons held after the event, hence none on a
    // release.
    for (auto [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                 std::pair{QEvent::MouseButtonRelease, Qt::NoButton},
                                 std::pair{QEvent::MouseButtonDblClick, Qt::LeftButton},
                                 std::pair{QEvent::MouseButtonRelease, Qt::NoButton}}) {
        QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &event);
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubleClicks, 1);
}

TEST(CustomControlTest, OwnedComponentsGoWithTheirOwner)
{
    auto form = std::make_unique<vcl::TForm>(nullptr);
    auto* control = new ClickCounter(form.get()); // owned by the form
    control->SetParent(form.get());
    // The handle is copied out first because the control is deleted with the form, after which its
    // pointer must not be used.
    const HWND handle = control->Handle();
    EXPECT_EQ(form->ComponentCount(), 1);
    form.reset();
    EXPECT_FALSE(IsWindow(handle));
}

} // namespace

namespace {

TEST(FormTest, TheTitleBarLosesItsMinimiseAndMaximiseBoxesOnlyWhenAsked)
{
    vcl::TForm form(nullptr);
    EXPECT_TRUE(form.widget()->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form.widget()->windowFlags() & Qt::WindowMaximizeButtonHint);
    form.SetSystemMenuOnly(true);
    // The hint is a mask of both the minimise and maximise bits, so a false result means that
    // neither is left.
    EXPECT_FALSE(form.widget()->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_TRUE(form.widget()->windowFlags() & Qt::WindowCloseButtonHint);
    form.SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
    // The dialog border outranks this setting: lifting the restriction does not bring the boxes
    // back.
    form.SetSystemMenuOnly(false);
    EXPECT_FALSE(form.widget()->windowFlags() &
                 Qt::WindowMinMaxButtonsHint); // a dialog never has them
}

} // namespace
