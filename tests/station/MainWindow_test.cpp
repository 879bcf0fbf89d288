// SPDX-License-Identifier: GPL-2.0-or-later
// The main window: its layout and settings, CAPTURE.INI, creation and the picture's size.
#include "support/station/StationTest.h"

#include "platform/win/Window.h"
#include "station/CommandLine.h"
#include "station/DesktopIdentity.h"

#include "platform/vcl/Exception.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <gmock/gmock.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <tuple>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::StationTest;

namespace {

// One expected row of the layout table. Positions are relative to the parent control, as
// QWidget::x() and y() report them, so a control moved to another panel needs new numbers even if
// it looks unmoved on the screen.
struct Placed
{
    const char* name;
    int left, top, width, height; // width and height 0: sized by its caption
    const char* parent;
    // Compared with QWidget::isEnabled(), which is also false when an ancestor is disabled. A
    // disabled panel would therefore fail the rows of its buttons too.
    bool enabled;
};

class MainWindowTest : public StationTest
{
};

// Walks the table and looks each control up by its component name, so renaming a component breaks
// its row just as moving it does.
TEST_F(MainWindowTest, EveryControlSitsAtItsDesignedPlace)
{
    TMainForm& f = createForm();
    // The two panels stack without a gap: Panel3 takes 0 to 289 and Panel1 the 46 below it,
    // together the 335 that the minimum size test expects. BtStop is the one disabled control, as
    // nothing is being recorded yet.
    const Placed controls[] = {
        {"Panel1", 0, 289, 535, 46, "MainForm", true},
        {"BTCompress", 8, 11, 99, 25, "Panel1", true},
        {"BtDriver", 113, 11, 69, 25, "Panel1", true},
        {"Btformat", 188, 11, 69, 25, "Panel1", true},
        {"BtSource", 263, 11, 69, 25, "Panel1", true},
        {"BtStart", 359, 11, 76, 25, "Panel1", true},
        {"BtStop", 438, 11, 76, 25, "Panel1", false},
        {"Panel3", 0, 0, 535, 289, "MainForm", true},
        {"Label1", 13, 11, 0, 0, "Panel3", true},
        {"EdCap", 13, 27, 49, 21, "Panel3", true},
        {"Label3", 69, 31, 0, 0, "Panel3", true},
        {"Label4", 13, 52, 0, 0, "Panel3", true},
        {"MaxFiles", 13, 68, 51, 21, "Panel3", true},
        {"Label6", 69, 71, 0, 0, "Panel3", true},
        {"Label2", 13, 93, 0, 0, "Panel3", true},
        {"EdFile", 13, 109, 167, 21, "Panel3", true},
        {"Label7", 13, 133, 0, 0, "Panel3", true},
        {"EdFolder", 13, 149, 167, 21, "Panel3", true},
        {"Bevel1", 13, 175, 167, 25, "Panel3", true},
        {"Label5", 18, 181, 0, 0, "Panel3", true},
        {"VideoCap1", 194, 10, 320, 240, "Panel3", true},
    };
    for (const Placed& p : controls) {
        SCOPED_TRACE(p.name);
        // The cast also gives null for a component that is not a visible control. The ASSERT below
        // then leaves the whole test, so the rows after a missing control are not checked.
        auto* control = dynamic_cast<vcl::TControl*>(f.FindComponent(p.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Parent()->Name(), p.parent);
        QWidget* widget = control->widget();
        EXPECT_EQ(widget->x(), p.left);
        EXPECT_EQ(widget->y(), p.top);
        // Both sizes are skipped on a zero width. These are the labels, whose size follows from
        // font and caption; the next test checks that they are large enough.
        if (p.width != 0) {
            EXPECT_EQ(widget->width(), p.width);
            EXPECT_EQ(widget->height(), p.height);
        }
        EXPECT_EQ(widget->isEnabled(), p.enabled);
    }
}

TEST_F(MainWindowTest, CaptionsAndTextsAreTheDesignsAndFitTheirControls)
{
    TMainForm& f = createForm();
    const std::pair<vcl::TButton*, const char*> buttons[] = {
        {f.BTCompress, "Compression..."}, {f.BtDriver, "Driver..."}, {f.Btformat, "Format..."},
        {f.BtSource, "Source..."},        {f.BtStart, "Start"},      {f.BtStop, "Stop"},
    };
    for (const auto& [button, caption] : buttons) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(button->Caption(), caption);
        // Measured with the button's own font. The 8 pixels are room for the border: a 69 pixel
        // button such as BtDriver leaves 61 for its text.
        const QFontMetrics metrics(button->widget()->font());
        EXPECT_LE(metrics.horizontalAdvance(caption) + 8, button->Width());
    }
    const std::pair<vcl::TLabel*, const char*> labels[] = {
        {f.Label1, "Capture Frame every"}, {f.Label3, "ms"},
        {f.Label4, "Files to keep"},       {f.Label6, "hours"},
        {f.Label2, "File Name:"},          {f.Label7, "Folder:"},
        {f.Label5, "Captured frames: 0"},
    };
    for (const auto& [label, caption] : labels) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(label->Caption(), caption);
        // Caption() is what the form's code sees and QLabel::text() what is painted. Comparing
        // both notices a caption that is stored but not passed on to the widget.
        EXPECT_EQ(static_cast<QLabel*>(label->widget())->text().toStdString(), caption);
        // The whole caption shows, left of the picture.
        const QFontMetrics metrics(label->widget()->font());
        EXPECT_GE(label->Width(), metrics.horizontalAdvance(caption));
        EXPECT_GE(label->Height(), metrics.height());
        EXPECT_LT(label->Left() + label->Width(), f.VideoCap1->Left());
    }
    // An hour's count at the shortest interval, one frame a millisecond, fits inside its bevel.
    f.Label5->SetCaption("Captured Frames: 3600000");
    // The label starts at 18 and the bevel ends at 13 + 167 = 180, which leaves 162 pixels for the
    // longest count. This comes after the label loop because it overwrites the initial caption
    // checked there.
    EXPECT_LE(f.Label5->Left() + f.Label5->Width(), f.Bevel1->Left() + f.Bevel1->Width());

    EXPECT_EQ(f.EdCap->Text(), "500");
    EXPECT_EQ(f.EdFolder->Text(), video()); // the fixture's; the design's is below
    // The values are hours, one file for each: 120 is five days, the lower limit of 24 one day and
    // the upper limit of 744 a month of 31 days.
    EXPECT_EQ(f.MaxFiles->Value(), 120);
    EXPECT_EQ(f.MaxFiles->MinValue(), 24);
    EXPECT_EQ(f.MaxFiles->MaxValue(), 744);
}

// Builds the form directly instead of through createForm(), because the fixture's form has the
// test's own folder in EdFolder and would hide the designed one.
TEST_F(MainWindowTest, TheDesignedFolderIsVideoInTheHomeFolder)
{
    const std::string home = places.root() / "home";
    const char* previous = std::getenv("HOME");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // changed the variable. An unset HOME is told apart by the null pointer, not by the empty
    // copy.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("HOME", home.c_str(), 1);
    // HOME has to be changed before this line, as the folder is already in place when the
    // constructor returns. The old value can then be restored before anything is checked.
    TMainForm form(nullptr);
    if (previous != nullptr)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_EQ(form.EdFolder->Text(), home + "/VIDEO/");
    EXPECT_EQ(form.EdFile->Text(), "Video.avi"); // FormCreate has not run
}

// Compares the order in which Tab reaches the controls with the design. It is not the order on the
// screen: BTCompress is the leftmost button but comes fifth.
TEST_F(MainWindowTest, TabOrderFollowsTheDesign)
{
    TMainForm& f = createForm();
    const std::vector<std::pair<QWidget*, std::string>> tabStops = {
        {f.BtStart->widget(), "BtStart"},       {f.Btformat->widget(), "Btformat"},
        {f.BtStop->widget(), "BtStop"},         {f.BtDriver->widget(), "BtDriver"},
        {f.BTCompress->widget(), "BTCompress"}, {f.BtSource->widget(), "BtSource"},
        {f.EdFile->widget(), "EdFile"},         {f.EdCap->widget(), "EdCap"},
        {f.EdFolder->widget(), "EdFolder"},     {f.MaxFiles->widget(), "MaxFiles"},
    };
    std::vector<std::string> order;
    QWidget* w = f.BtStart->widget();
    // Qt's focus chain is a ring through the window's widgets, including labels and panels that
    // match no entry. The limit of 200 steps ends the walk when a control is not in the chain, and
    // the comparison below then shows which one.
    for (int steps = 0; steps < 200 && order.size() < tabStops.size(); ++steps) {
        // A control that hands its focus to a proxy can be met twice, as itself and as the proxy.
        // Both count under the control's name, and a name equal to the last one noted is dropped,
        // so such a pair gives one entry.
        for (const auto& [stop, name] : tabStops)
            if (w == stop || (stop->focusProxy() != nullptr && w == stop->focusProxy()) ||
                (w->parentWidget() == stop && stop->focusProxy() == w))
                if (order.empty() || order.back() != name)
                    order.push_back(name);
        w = w->nextInFocusChain();
    }
    EXPECT_THAT(order, ElementsAre("BtStart", "Btformat", "BtStop", "BtDriver", "BTCompress",
                                   "BtSource", "EdFile", "EdCap", "EdFolder", "MaxFiles"));
}

TEST_F(MainWindowTest, WindowSettings)
{
    TMainForm& f = createForm();
    QWidget* window = f.widget();
    EXPECT_EQ(window->x(), 278);
    EXPECT_EQ(window->y(), 150);
    EXPECT_EQ(window->font().family(), "DejaVu Sans");
    EXPECT_EQ(window->font().pixelSize(), 11);
    EXPECT_EQ(f.Label1->widget()->font().family(), "DejaVu Sans");
    // The window's background is the colour of the buttons, not the palette's usual window colour.
    EXPECT_EQ(window->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));
    const Qt::WindowFlags flags = window->windowFlags();
    // The title bar offers closing but neither minimizing nor maximizing, although the border can
    // still be dragged to resize the window.
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(f.BorderStyle(), vcl::TFormBorderStyle::bsSizeable);
    // Both timers are set up but stand still until a recording starts. Their intervals are in
    // milliseconds: one second for Timer1 and one hour for Timer2.
    EXPECT_FALSE(f.Timer1->Enabled());
    EXPECT_EQ(f.Timer1->Interval(), 1000u);
    EXPECT_FALSE(f.Timer2->Enabled());
    EXPECT_EQ(f.Timer2->Interval(), 3600000u);
    EXPECT_EQ(f.Main->IniSection(), "SOFTWARE\\Tavrel\\Vistrona");
    // The list is compared as one text, so a property added, dropped or reordered fails here. Each
    // entry ends with a newline, the last one too.
    EXPECT_EQ(f.Main->StoredProps().Text(),
              "EdFolder.Text\nEdFile.Text\nEdCap.Text\nMaxFiles.Value\n");
    EXPECT_FALSE(f.Op->RecurseDirectory());
}

// Without a window manager the outer size is the client size.
TEST_F(MainWindowTest, ThePictureFollowsTheWindowAndTheWindowHasAMinimumSize)
{
    TMainForm& f = createForm();
    f.Show();
    // Qt's minimum size covers the client area only; the frame's extra is added to get the outer
    // size that the design gives.
    EXPECT_EQ(f.widget()->minimumSize() + QSize(f.frameExtraWidth(), f.frameExtraHeight()),
              QSize(535, 335));
    EXPECT_EQ(f.VideoCap1->Width(), 320);
    EXPECT_EQ(f.VideoCap1->Height(), 240);

    f.SetBounds(278, 150, 800, 600);
    EXPECT_EQ(f.VideoCap1->Left(), 194);
    EXPECT_EQ(f.VideoCap1->Top(), 10);
    // The picture takes up all of the growth: 800 - 535 = 265 more in width makes 320 + 265 = 585,
    // and 600 - 335 = 265 more in height makes 240 + 265 = 505. The margins to the right and below
    // stay at 21 and 39.
    EXPECT_EQ(f.VideoCap1->Width(), 585);
    EXPECT_EQ(f.VideoCap1->Height(), 505);
    // The panels follow too: the buttons stay at the bottom, the picture's panel holds it.
    const int clientWidth = f.ClientWidth();
    const int clientHeight = f.ClientHeight();
    EXPECT_EQ(clientWidth, 800 - f.frameExtraWidth());
    EXPECT_EQ(f.Panel1->widget()->geometry(), QRect(0, clientHeight - 46, clientWidth, 46));
    EXPECT_EQ(f.Panel3->widget()->geometry(), QRect(0, 0, clientWidth, clientHeight - 46));
    EXPECT_LE(f.VideoCap1->Left() + f.VideoCap1->Width(), clientWidth);
    EXPECT_LE(f.VideoCap1->Top() + f.VideoCap1->Height(), clientHeight - 46);

    f.widget()->resize(400, 200); // as the window system resizes it
    // Qt raises the requested 400 by 200 to the minimum size, and the picture goes back to its
    // designed 320 by 240.
    EXPECT_EQ(f.Width(), 535);
    EXPECT_EQ(f.Height(), 335);
    EXPECT_EQ(f.VideoCap1->Width(), 320);
    EXPECT_EQ(f.VideoCap1->Height(), 240);
}

// Two drivers are installed so that opening the default one can be told from opening whichever is
// there: driver 0 must be connected and driver 1 left alone.
TEST_F(MainWindowTest, CreationOpensTheDefaultDriverWithItsPictureAndName)
{
    installDrivers({{0, "Scripted Zero"}, {1, "Scripted One"}});
    TMainForm& f = createForm("2024-03-05 07:45:10");
    EXPECT_THAT(errorBoxes(), IsEmpty());
    EXPECT_EQ(f.Caption(), "Scripted Zero");
    EXPECT_TRUE(f.VideoCap1->DriverOpen());
    EXPECT_TRUE(f.VideoCap1->VideoPreview());
    EXPECT_FALSE(f.VideoCap1->VideoOverlay());
    // The name is the date and hour of the test's clock: 07:45:10 on 2024-03-05 gives
    // 20240305_07.AVI, with minutes and seconds left out.
    EXPECT_EQ(f.EdFile->Text(), "20240305_07.AVI");
    EXPECT_EQ(f.RecordedFiles().Count(), 0);
    EXPECT_TRUE(f.FirstStart());
    EXPECT_EQ(CapturedFrames, 0);
    EXPECT_EQ(f.VideoCap1->BufferFileSize(), 0);
    EXPECT_TRUE(driver(0).connected());
    EXPECT_FALSE(driver(1).connected());
    // An exact count, so switching the preview on a second time during creation would fail as
    // well.
    EXPECT_EQ(driver(0).count(WM_CAP_SET_PREVIEW), 1);
}

// One row of the CAPTURE.INI table: which files exist with what text, and what the window looks
// like after it has been created.
struct IniCase
{
    const char* name;
    // nullopt means that no file is written. That differs from a file that exists but lacks the
    // key, as in the row NoKey.
    std::optional<std::string> inWindowsDirectory;
    std::optional<std::string> inProgramFolder;
    int defaultDevice;   // with the two drivers 0 and 1
    const char* caption; // after creation
    // The texts of the error boxes, in order. An empty list also means that the driver is expected
    // to be open.
    std::vector<std::string> errors;
    bool unreadable = false; // the value is no integer: nothing after the INI was done
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failing row, so it has
// to stay in the namespace of IniCase.
void PrintTo(const IniCase& c, std::ostream* os)
{
    const auto ini = [os](const char* where, const std::optional<std::string>& text) {
        *os << ", " << where << " ";
        if (text)
            *os << "\"" << *text << "\"";
        else
            *os << "none";
    };
    *os << c.name;
    ini("Windows directory", c.inWindowsDirectory);
    ini("program folder", c.inProgramFolder);
    *os << " -> device " << c.defaultDevice << ", caption \"" << c.caption << "\"";
}

// StationTest is already a GoogleTest fixture, so only the parameter interface is added. Deriving
// from TestWithParam instead would bring in a second Test base class.
class CaptureIniTest : public StationTest, public ::testing::WithParamInterface<IniCase>
{
};

TEST_P(CaptureIniTest, TheDefaultDeviceComesFromTheFirstIniFound)
{
    const IniCase& c = GetParam();
    // The files have to be in place before createForm(), because the INI is read while the form is
    // being created.
    if (c.inWindowsDirectory)
        places.root().write("windows/CAPTURE.INI", *c.inWindowsDirectory);
    if (c.inProgramFolder)
        places.root().write("program/CAPTURE.INI", *c.inProgramFolder);
    installDrivers({{0, "Scripted Zero"}, {1, "Scripted One"}});
    // DefaultDevice is a global that may still hold another test's value. Starting from 0 makes
    // the rows that expect 1 or 3 prove that the file was read.
    DefaultDevice = 0;
    TMainForm& f = createForm();
    EXPECT_EQ(DefaultDevice, c.defaultDevice);
    EXPECT_EQ(f.Caption(), c.caption);
    EXPECT_EQ(errorBoxes(), c.errors);
    // The window comes up either way, the list and the first-Start flag set.
    EXPECT_TRUE(f.FirstStart());
    EXPECT_EQ(f.RecordedFiles().Count(), 0);
    // The file name is set after the INI has been read. A value that cannot be converted stops
    // creation before that step and leaves the designed Video.avi.
    EXPECT_EQ(f.EdFile->Text(), c.unreadable ? "Video.avi" : "20240305_07.AVI");
    // The driver is open in exactly the rows without an error box.
    EXPECT_EQ(f.VideoCap1->DriverOpen(), c.errors.empty());
}

// Ends with the equals sign, so a row only appends its value and a newline.
const char* const kSection = "[Settings]\nDefaultDeviceNumber=";

// In WindowsDirectoryWins the two files disagree, 1 against 0, so reading the wrong one would open
// the other driver. NoDriverThere has a valid number: DefaultDevice becomes 3 and only connecting
// fails, so the file name is still set. The row's name becomes part of the test's name and must
// therefore be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureIniTest,
    ::testing::Values(
        IniCase{"Neither", std::nullopt, std::nullopt, 0, "Scripted Zero", {}},
        IniCase{"WindowsDirectoryWins",
                std::string(kSection) + "1\n",
                std::string(kSection) + "0\n",
                1,
                "Scripted One",
                {}},
        IniCase{
            "ProgramFolder", std::nullopt, std::string(kSection) + "1\n", 1, "Scripted One", {}},
        IniCase{
            "LeadingBlank", std::string(kSection) + " 1\n", std::nullopt, 1, "Scripted One", {}},
        IniCase{
            "NoKey", std::string("[Settings]\nOther=1\n"), std::nullopt, 0, "Scripted Zero", {}},
        IniCase{"EmptyValue",
                std::string(kSection) + "\n",
                std::nullopt,
                0,
                "Video Capture",
                {"'' is not a valid integer value."},
                true},
        IniCase{"LetterAfterDigits",
                std::string(kSection) + "1a\n",
                std::nullopt,
                0,
                "Video Capture",
                {"'1a' is not a valid integer value."},
                true},
        IniCase{"NoDriverThere",
                std::string(kSection) + "3\n",
                std::nullopt,
                3,
                "Video Capture",
                {"Can not connect capture driver with capture window."}}),
    [](const ::testing::TestParamInfo<IniCase>& info) { return info.param.name; });

// The files are empty: their existence alone decides the path. They are added from the less to the
// more preferred place, so at the last check both exist and the one in the Windows directory wins.
TEST_F(MainWindowTest, CaptureIniPathPrefersTheWindowsDirectory)
{
    EXPECT_EQ(CaptureIniPath(),
              places.programFolder() + "/CAPTURE.INI"); // neither: beside the program
    places.root().write("program/CAPTURE.INI", "");
    EXPECT_EQ(CaptureIniPath(), places.programFolder() + "/CAPTURE.INI");
    places.root().write("windows/CAPTURE.INI", "");
    EXPECT_EQ(CaptureIniPath(), places.windowsDirectory() + "/CAPTURE.INI");
}

TEST_F(MainWindowTest, AValueThatIsNoIntegerKeepsThePreviousDefaultDevice)
{
    places.root().write("windows/CAPTURE.INI", std::string(kSection) + "abc\n");
    // A value that neither file text would give, so finding 7 afterwards shows that the failed
    // read did not assign anything.
    DefaultDevice = 7;
    EXPECT_THROW(
        {
            try {
                ReadDefaultDevice();
            } catch (const vcl::EConvertError& e) {
                // The exception's own message has no full stop. The error boxes in the table above
                // show the same sentence with one at its end.
                EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
                throw;
            }
        },
        vcl::EConvertError);
    EXPECT_EQ(DefaultDevice, 7);
    places.root().write("windows/CAPTURE.INI", std::string(kSection) + "$A\n");
    // A leading dollar sign marks a hexadecimal number, so $A is read as 10.
    ReadDefaultDevice();
    EXPECT_EQ(DefaultDevice, 10);
}

// With no driver installed, creation still goes through its steps up to connecting, and the
// failure is told in a single box. The buttons, Start included, keep their designed state instead
// of being disabled.
TEST_F(MainWindowTest, NoDriverAtAllLeavesTheWindowWithoutPicture)
{
    installDrivers({});
    TMainForm& f = createForm();
    EXPECT_THAT(errorBoxes(), ElementsAre("Can not connect capture driver with capture window."));
    EXPECT_EQ(f.Caption(), "Video Capture");
    EXPECT_FALSE(f.VideoCap1->DriverOpen());
    EXPECT_EQ(f.VideoCap1->DriverIndex(), -1);
    EXPECT_EQ(f.EdFile->Text(), "20240305_07.AVI"); // the steps before ran
    for (vcl::TButton* b :
         {static_cast<vcl::TButton*>(f.BTCompress), f.BtDriver, f.Btformat, f.BtSource, f.BtStart})
        EXPECT_TRUE(b->Enabled());
    EXPECT_FALSE(f.BtStop->Enabled());
}

TEST_F(MainWindowTest, ClosingWhileStoppedLeavesNoCaptureWindowBehind)
{
    TMainForm& f = createForm();
    f.Show();
    f.Close();
    // Counted before destroyForm(), so the stop message has to come from closing the window and
    // not from destroying the form.
    EXPECT_EQ(driver().count(WM_CAP_STOP), 1);
    destroyForm();
    // The capture window is gone, and the driver was let go first.
    ASSERT_FALSE(driver().messages().empty());
    // The scripted driver keeps its messages after the form is gone, so the last one still tells
    // which window handle to ask about. The ASSERT above is needed because back() on an empty list
    // is undefined.
    EXPECT_FALSE(IsWindow(driver().messages().back().window));
    EXPECT_EQ(driver().count(WM_CAP_DRIVER_DISCONNECT), 1);
}

} // namespace

namespace {

class CaptureIniFileTest : public StationTest
{
};

TEST_F(CaptureIniFileTest, AnIniThatIsNoRegularFileCountsAsMissingAndTheWindowComesUp)
{
    installDrivers({{0, "Scripted Zero"}, {1, "Scripted One"}});
    const std::string ini = places.windowsDirectory() + "/CAPTURE.INI";
    for (const char* kind : {"FIFO", "link to /dev/zero"}) {
        SCOPED_TRACE(kind);
        // Clears the FIFO of the first pass to make room for the link; on that first pass there is
        // nothing to remove, which is no error. On a link it removes the link itself, not its
        // target.
        std::filesystem::remove(ini);
        if (std::string(kind) == "FIFO")
            ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); // read, it would wait for a writer forever
        else
            std::filesystem::create_symlink("/dev/zero", ini); // read, it would never end
        // Set to 1 so that the 0 found below shows that a missing INI resets the device, unlike a
        // value that is no integer, which keeps the previous one.
        DefaultDevice = 1;
        TMainForm& f = createForm();
        EXPECT_EQ(DefaultDevice, 0);
        EXPECT_EQ(f.Caption(), "Scripted Zero");
        EXPECT_THAT(errorBoxes(), IsEmpty());
        EXPECT_TRUE(f.VideoCap1->DriverOpen());
        // The form has to go before the next pass creates another one.
        destroyForm();
    }
    // The second pass ended with the link in place, and it must still be a link: the program has
    // neither replaced nor deleted it.
    EXPECT_TRUE(std::filesystem::is_symlink(ini));
}

// What a desktop program offers besides the design; none of it moves a control of the form.
TEST_F(MainWindowTest, EveryControlHasATooltipAndTheFolderPickerSitsInFreeSpace)
{
    TMainForm& f = createForm();
    f.Show();
    for (int i = 0; i < f.ComponentCount(); ++i) {
        auto* control = dynamic_cast<vcl::TControl*>(f.Components(i));
        // Components without a widget, such as the timers, give null and are skipped. The two
        // panels are only containers and need no tooltip.
        if (control == nullptr || control == f.Panel1 || control == f.Panel3)
            continue;
        SCOPED_TRACE(control->Name());
        EXPECT_FALSE(control->widget()->toolTip().isEmpty());
    }
    // Checked first because geometry() is relative to the parent: the rectangles below can be
    // compared only between controls on the same panel.
    EXPECT_EQ(f.BtFolder->Parent(), f.Panel3);
    const QRect picker = f.BtFolder->widget()->geometry();
    for (int i = 0; i < f.ComponentCount(); ++i) {
        auto* control = dynamic_cast<vcl::TControl*>(f.Components(i));
        if (control == nullptr || control == f.BtFolder || control->Parent() != f.Panel3)
            continue;
        SCOPED_TRACE(control->Name());
        EXPECT_FALSE(control->widget()->geometry().intersects(picker));
    }
    EXPECT_EQ(picker.right(), f.EdFolder->widget()->geometry().right());
}

// The shortcuts are the initials except for two: S belongs to Start, so Source takes O and Stop
// takes T.
TEST_F(MainWindowTest, AltAndALetterClickTheMainButtonsWhoseCaptionsStayAsDesigned)
{
    TMainForm& f = createForm();
    const std::tuple<vcl::TButton*, const char*, int> buttons[] = {
        {f.BTCompress, "Compression...", Qt::Key_C},
        {f.BtDriver, "Driver...", Qt::Key_D},
        {f.Btformat, "Format...", Qt::Key_F},
        {f.BtSource, "Source...", Qt::Key_O},
        {f.BtStart, "Start", Qt::Key_S},
        {f.BtStop, "Stop", Qt::Key_T},
    };
    for (const auto& [button, caption, key] : buttons) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(button->Caption(), caption);
        auto* widget = static_cast<QPushButton*>(button->widget());
        // Qt marks a shortcut letter with an ampersand inside the text. It is removed from a copy
        // here, so the button keeps its own, while Caption() has to be free of it.
        EXPECT_EQ(widget->text().remove('&').toStdString(), caption);
        EXPECT_EQ(widget->shortcut(), QKeySequence(Qt::ALT | key));
    }
}

TEST_F(MainWindowTest, TheFolderPickerPutsTheChosenFolderWithItsSlashIntoTheFolderBox)
{
    TMainForm& f = createForm();
    const std::string chosen = places.root().mkdir("usb/lapse");
    // Runs in place of the user while the dialog is open: it selects the folder in the real file
    // dialog and then answers OK, so the form reads the choice from the dialog itself.
    dialogs.answerWith([&](const vcl::ModalRequest& request) {
        qobject_cast<QFileDialog*>(request.dialog)->selectFile(QString::fromStdString(chosen));
        return vcl::mrOk;
    });
    click(f.BtFolder);
    EXPECT_EQ(f.EdFolder->Text(), chosen + "/");
    // After Cancel the box has to keep the earlier choice, neither emptied nor given a second
    // slash.
    dialogs.answer(vcl::mrCancel);
    click(f.BtFolder);
    EXPECT_EQ(f.EdFolder->Text(), chosen + "/");
}

TEST_F(MainWindowTest, F1ShowsTheAboutBoxWithTheVersionAndTheLicence)
{
    TMainForm& f = createForm();
    QShortcut* help = nullptr;
    // Searches by key, as the shortcut is a child of the window without a component name.
    // HelpContents is the platform's standard help key, F1 here.
    for (QShortcut* shortcut : f.widget()->findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(QKeySequence::HelpContents))
            help = shortcut;
    ASSERT_NE(help, nullptr);
    // The signal is emitted directly because a real key press would need the window shown and
    // active.
    emit help->activated();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    const vcl::ModalRequest& box = dialogs.shown()[0];
    EXPECT_EQ(box.title, "About lapsecam");
    EXPECT_EQ(box.icon, vcl::TMsgDlgType::mtInformation);
    std::string version = ParseCommandLine({"lapsecam", "--version"}).text; // "lapsecam 0.1\n"
    // Drops the newline that ends the command line's answer. Taking the version from there means a
    // new release needs no change here, and the newline added back below makes the box's whole
    // first line match, so 0.1 would not pass for 0.10.
    version.pop_back();
    EXPECT_THAT(box.text, ::testing::StartsWith(version + "\n"));
    EXPECT_THAT(box.text, ::testing::HasSubstr("GNU General Public License"));
    EXPECT_THAT(box.text, ::testing::HasSubstr("version 2 of the License, or (at your option)"));
}

TEST_F(MainWindowTest, TheWindowCarriesTheIconAndTheInstalledDesktopFilesName)
{
    InstallDesktopIdentity();
    // The desktop file name is set without its suffix, so the suffix is added to find the file in
    // the source tree. Renaming either one without the other fails here.
    EXPECT_TRUE(std::filesystem::exists(std::string(LAPSECAM_SOURCE_DIR) + "/data/" +
                                        QGuiApplication::desktopFileName().toStdString() +
                                        ".desktop"));
    TMainForm& f = createForm();
    // Drawn from the built-in SVG, which needs Qt's svg plugins.
    EXPECT_FALSE(f.widget()->windowIcon().pixmap(32, 32).isNull());
}

TEST_F(MainWindowTest, AFreshWindowTooWideForItsPlaceComesUpWhollyOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The designed left edge plus the width is 813. On a screen at least that wide the window
    // would fit where it is and the test would prove nothing, so it stops.
    ASSERT_LT(screen.width(), 278 + 535); // the test platform's screen
    TMainForm& f = createForm();
    f.Show();
    QApplication::processEvents();
    const QRect outer = f.widget()->frameGeometry();
    EXPECT_TRUE(screen.contains(outer)) << outer.x() << "," << outer.y();
    // The window is moved, not shrunk, and only sideways: its top stays at the designed 150,
    // because the height fits.
    EXPECT_EQ(outer.size(), QSize(535, 335));
    EXPECT_EQ(outer.top(), 150);
}

} // namespace
