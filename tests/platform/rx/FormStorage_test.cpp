// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/rx/FormStorage.h"

#include "platform/rx/RxSpinEdit.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/TRegistry.h"
#include "platform/win/RegistryHive.h"
#include "support/vcl/EventLogCapture.h"
#include "support/vcl/ScopedPlaces.h"
#include "support/vcl/ScriptedDialogs.h"
#include "support/vcl/TempFolder.h"
#include "support/vcl/WithoutFileOverride.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::ScopedPlaces;
using testing_support::ScriptedDialogs;

namespace {

// The tests run a small form against a settings store whose registry lives in a file under
// temporary folders. A test usually writes values first, then builds and shows the form, which
// restores them, changes something, closes it, and reads back what was saved. Restoring happens
// while the form comes up, so values must be in the registry before that. Saving happens on
// closing, or on destruction when the closing save failed. The checks look at the form, at single
// values, at the file's raw text and at the message boxes shown. This key is the program's own key
// followed by the section the form gives its store.
const char* const SettingsKey = "Software\\lapsecam\\SOFTWARE\\Tavrel\\Vistrona";

// An edit box as far as the store sees it: a published "Text".
class FakeEdit : public vcl::TComponent
{
public:
    // The name has to match the part before the dot in the store's property list: "EdFolder.Text"
    // finds the component named EdFolder.
    FakeEdit(vcl::TComponent* owner, const std::string& name, std::string text)
        : vcl::TComponent(owner), text(std::move(text))
    {
        SetName(name);
    }

    // Answers for "Text" alone; any other property gives nullopt, which says that the component
    // does not publish it.
    std::optional<vcl::PublishedValue> GetPublished(const std::string& property) const override
    {
        if (property != "Text")
            return std::nullopt;
        return vcl::PublishedValue{vcl::PublishedValue::Type::String, text, 0};
    }
    // Returns false and changes nothing for any property but "Text". The value's type is not
    // looked at: its text is taken as it is.
    bool SetPublished(const std::string& property, const vcl::PublishedValue& value) override
    {
        if (property != "Text")
            return false;
        text = value.text;
        return true;
    }

    // Public so that a test can change it directly, in place of a user typing.
    std::string text;
};

// The main window as the store knows it: its design place, the four stored controls and the
// store configured as designed.
class StationForm : public vcl::TForm
{
public:
    // design runs before the form is loaded, as handlers and settings of the design would.
    explicit StationForm(const std::function<void(StationForm&)>& design = {}) : vcl::TForm(nullptr)
    {
        SetName("MainForm");
        // The design's place and size. Tests in which nothing is restored expect exactly this
        // rectangle, as does the constant Designed further down.
        SetBounds(100, 120, 640, 480);
        MaxFiles->SetName("MaxFiles");
        MaxFiles->SetParent(this);
        MaxFiles->SetBounds(10, 10, 80, 24);
        // The limits and the 120 below are what the clamping cases count on: 5 comes up as 24,
        // 1000 as 744, and text that is no number leaves 120.
        MaxFiles->SetMinValue(24);
        MaxFiles->SetMaxValue(744);
        MaxFiles->SetValue(120);
        Main->SetName("Main");
        Main->SetUseRegistry(true);
        // Relative to the program key, so the values end up under SettingsKey and not under a key
        // of this name at the root.
        Main->SetIniSection("SOFTWARE\\Tavrel\\Vistrona");
        // The order here is the order in which the values follow the placement in the file. The
        // dot becomes an underscore in the value name: "EdFolder.Text" is stored as EdFolder_Text.
        for (const char* prop : {"EdFolder.Text", "EdFile.Text", "EdCap.Text", "MaxFiles.Value"})
            Main->StoredProps().Add(prop);
        // The default argument is an empty std::function, and calling one throws, hence the check.
        if (design)
            design(*this);
        // Comes last, when names, limits, property list and the caller's design are complete. A
        // test that switches the store off or sets handlers does so in design, ahead of this call.
        Main->Loaded();
    }

    // The controls and the store are created with the form as their owner, which frees them as VCL
    // owners do; nothing here deletes them. These initialisers run before the constructor's body,
    // so the body can use the pointers at once.
    FakeEdit* EdFolder = new FakeEdit(this, "EdFolder", "/home/ann/VIDEO/");
    FakeEdit* EdFile = new FakeEdit(this, "EdFile", "2024030507.avi");
    FakeEdit* EdCap = new FakeEdit(this, "EdCap", "500");
    rx::TRxSpinEdit* MaxFiles = new rx::TRxSpinEdit(this);
    rx::TFormStorage* Main = new rx::TFormStorage(this);
};

// Builds the ending of the value names that are kept per screen size: a screen of 1024 by 768
// gives "(1024x768)", so the placement is stored as "NormPos(1024x768)" beside the plain
// "NormPos". It takes the whole screen, not the area left by panels.
std::string screenSuffix()
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    return "(" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ")";
}

// Rounded to a whole number and turned into text, the form in which the store writes
// PixelsPerInch: 96.0 gives "96".
std::string currentPixels()
{
    return std::to_string(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
}

// GoogleTest builds a new fixture for each test, so the places and the recorded dialogs start over
// and no test sees another's values.
class FormStorageTest : public testing::Test
{
protected:
    // One run of the program: the window created and shown.
    std::unique_ptr<StationForm> start()
    {
        auto form = std::make_unique<StationForm>();
        form->Show();
        // Lets Qt deliver the pending show and geometry events, so that the checks that follow see
        // the window settled.
        QApplication::processEvents();
        return form;
    }

    // The user closes the window; then it is destroyed.
    void closeAndDestroy(std::unique_ptr<StationForm> form)
    {
        // Closing comes before destroying because the two can both save: after a closing save that
        // succeeded, destruction writes nothing more. Taking the pointer by value leaves the
        // caller's empty, ready for the next start().
        form->Close();
        QApplication::processEvents();
        form.reset();
    }

    // Reads one value as text. A missing key and a missing value come back as two different
    // markers, so a failed comparison tells them apart, and from a value that is there but empty.
    // The key is opened read-only, so looking does not create it.
    std::string stored(const std::string& name, const char* key = SettingsKey) const
    {
        vcl::TRegistry registry;
        if (!registry.OpenKeyReadOnly(key))
            return "<no key>";
        if (!registry.ValueExists(name))
            return "<missing>";
        return registry.ReadString(name);
    }

    // Plants a string value as an earlier run would have left it, creating the key if need be. A
    // failed ASSERT_TRUE leaves this helper only; the calling test runs on, marked as failed.
    void store(const std::string& name, const std::string& value) const
    {
        vcl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
        registry.WriteString(name, value);
    }

    // The raw text of the file. Comparing it before and after a run shows that nothing was
    // written, not even a value nobody thought to check.
    std::string registryText() const { return testing_support::readFile(places.registryFile()); }

    // The value names of the settings key in the order the registry file holds them.
    std::vector<std::string> storedNames() const
    {
        const std::string text = registryText();
        // The closing bracket and newline belong to the search text, so a longer key that begins
        // with the same path does not match.
        const std::string header = "[HKEY_CURRENT_USER\\" + std::string(SettingsKey) + "]\n";
        std::vector<std::string> names;
        auto at = text.find(header);
        if (at == std::string::npos)
            return names;
        at += header.size();
        // Value lines begin with a quote. The walk ends at the first line that does not, such as
        // the blank line or the next key's header, so names from other keys stay out.
        while (at < text.size() && text[at] == '"') {
            const auto end = text.find('"', at + 1);
            // From a line such as "Flags"="0" this takes the text between the first two quotes:
            // Flags.
            names.push_back(text.substr(at + 1, end - at - 1));
            at = text.find('\n', end);
            // A last line without a newline moves the position to the end of the text, which ends
            // the loop.
            at = at == std::string::npos ? text.size() : at + 1;
        }
        return names;
    }

    // Gives left, top, right and bottom as the store writes them. The right edge is left plus
    // width, because QRect::right() is one less for historical reasons: 100,120 with 640 by 480
    // becomes "100,120,740,600".
    static std::string outerRect(const StationForm& form)
    {
        const QRect r = form.widget()->frameGeometry();
        return std::to_string(r.left()) + "," + std::to_string(r.top()) + "," +
               std::to_string(r.left() + r.width()) + "," + std::to_string(r.top() + r.height());
    }

    ScopedPlaces places;
    // Takes the place of real message boxes and records them, so a test can ask what was shown and
    // nothing waits for a click.
    ScriptedDialogs dialogs;
};

TEST_F(FormStorageTest, FirstStartKeepsTheDesignAndClosingWritesAllValuesInOrder)
{
    auto form = start();
    EXPECT_EQ(form->widget()->frameGeometry(), QRect(100, 120, 640, 480));
    EXPECT_EQ(form->EdFolder->text, "/home/ann/VIDEO/");
    EXPECT_EQ(form->EdFile->text, "2024030507.avi");
    EXPECT_EQ(form->EdCap->text, "500");
    EXPECT_EQ(form->MaxFiles->Text(), "120");
    // Taken while the form still exists; closing destroys it.
    const std::string rect = outerRect(*form);
    closeAndDestroy(std::move(form));

    const std::string size = screenSuffix();
    // Nine placement values come first, then the four controls in the order the form listed them.
    // ElementsAre checks the order as well as the names, so an added or moved value fails here.
    EXPECT_THAT(storedNames(),
                ElementsAre("FormVersion", "Flags", "ShowCmd", "PixelsPerInch", "MinMaxPos" + size,
                            "MinMaxPos", "NormPos" + size, "NormPos", "Visible", "EdFolder_Text",
                            "EdFile_Text", "EdCap_Text", "MaxFiles_Value"));
    EXPECT_EQ(stored("FormVersion"), "0");
    EXPECT_EQ(stored("Flags"), "0");
    EXPECT_EQ(stored("ShowCmd"), "1");
    EXPECT_EQ(stored("PixelsPerInch"), currentPixels());
    EXPECT_EQ(stored("MinMaxPos" + size), "-1,-1,-4,-4");
    EXPECT_EQ(stored("MinMaxPos"), "-1,-1,-4,-4");
    EXPECT_EQ(stored("NormPos" + size), rect);
    EXPECT_EQ(stored("NormPos"), rect);
    EXPECT_EQ(stored("Visible"), "0"); // saved on closing; destroying saves no more
    EXPECT_EQ(stored("EdFolder_Text"), "/home/ann/VIDEO/");
    EXPECT_EQ(stored("EdFile_Text"), "2024030507.avi");
    EXPECT_EQ(stored("EdCap_Text"), "500");
    EXPECT_EQ(stored("MaxFiles_Value"), "120");
    // Relative to the program key, never at the root.
    EXPECT_EQ(stored("FormVersion", "SOFTWARE\\Tavrel\\Vistrona"), "<no key>");
    EXPECT_THAT(dialogs.texts(), IsEmpty());
}

TEST_F(FormStorageTest, NextRunGetsSettingsAndPlacementBack)
{
    auto form = start();
    form->EdFolder->text = "/srv/cam/";
    form->EdFile->text = "2024030508.avi";
    form->EdCap->text = "250";
    form->MaxFiles->SetValue(48);
    // Differs from the design in place and in size, so a restore that did nothing could not pass.
    form->SetBounds(30, 40, 500, 400);
    QApplication::processEvents();
    // Read back from the window after the events have run, not assumed from the numbers above, so
    // the next run is compared with what was really on the screen.
    const QRect outer = form->widget()->frameGeometry();
    closeAndDestroy(std::move(form));

    form = start();
    EXPECT_EQ(form->widget()->frameGeometry(), outer);
    EXPECT_EQ(form->EdFolder->text, "/srv/cam/");
    EXPECT_EQ(form->EdFile->text, "2024030508.avi");
    EXPECT_EQ(form->EdCap->text, "250");
    EXPECT_EQ(form->MaxFiles->Text(), "48");
    EXPECT_EQ(form->WindowState(), vcl::TWindowState::wsNormal);
    closeAndDestroy(std::move(form));
    // Nothing grows from run to run.
    form = start();
    EXPECT_EQ(form->widget()->frameGeometry(), outer);
}

TEST_F(FormStorageTest, BlanksAroundAFolderAreTrimmedOnSavingAndOnReading)
{
    auto form = start();
    form->EdFolder->text = "  /srv/cam/ \t";
    closeAndDestroy(std::move(form));
    EXPECT_EQ(stored("EdFolder_Text"), "/srv/cam/");

    // Written past the store after the first run has closed: the blanks are still in the file, and
    // only trimming on reading can remove them.
    store("EdFolder_Text", "   /data/video/  ");
    form = start();
    EXPECT_EQ(form->EdFolder->text, "/data/video/");
}

// One stored text and what the spin edit shows after a start.
struct MaxFilesCase
{
    std::string stored;
    std::string shown;
};

// GoogleTest finds this by its name and argument type and prints the case with it. The quotes make
// blanks and an empty text visible in the output.
void PrintTo(const MaxFilesCase& c, std::ostream* os)
{
    *os << '"' << c.stored << '"';
}

class FormStorageMaxFilesTest : public FormStorageTest,
                                public testing::WithParamInterface<MaxFilesCase>
{
};

// The text is put in the registry before the form starts, so it passes through the whole restore:
// blanks trimmed, parsed as a number, rounded, then held to the range 24 to 744.
TEST_P(FormStorageMaxFilesTest, StoredNumberIsClampedAndRoundedHalfToEven)
{
    store("MaxFiles_Value", GetParam().stored);
    store("EdCap_Text", "750");
    auto form = start();
    EXPECT_EQ(form->MaxFiles->Text(), GetParam().shown);
    EXPECT_EQ(form->EdCap->text, "750"); // the next entry is restored all the same
}

// Halves go to the even neighbour: 100.5 becomes 100 and 101.5 becomes 102. "1E2" is read as 100.
// A word, an empty text or a decimal comma is no number, so the design's 120 stays.
INSTANTIATE_TEST_SUITE_P(Values, FormStorageMaxFilesTest,
                         testing::Values(MaxFilesCase{"5", "24"}, MaxFilesCase{"1000", "744"},
                                         MaxFilesCase{"100.5", "100"}, MaxFilesCase{"101.5", "102"},
                                         MaxFilesCase{" 200 ", "200"}, MaxFilesCase{"1E2", "100"},
                                         MaxFilesCase{"word", "120"}, MaxFilesCase{"", "120"},
                                         MaxFilesCase{"1,5", "120"}));

TEST_F(FormStorageTest, NumberTypedAndClosedWithTheFocusInTheSpinEditIsStoredAsTyped)
{
    auto form = start();
    // Qt gives the keyboard focus only to a widget in the active window, so the window is made
    // active before the spin edit asks for it.
    QApplication::setActiveWindow(form->widget());
    form->MaxFiles->SetFocus();
    QApplication::processEvents();
    // Stops here if the focus did not arrive, as the test would otherwise pass or fail for another
    // reason than the one it is about.
    ASSERT_TRUE(form->MaxFiles->Focused());
    form->MaxFiles->SetText("5");
    closeAndDestroy(std::move(form));
    // Stored below the minimum of 24: the text is not clamped on saving while the edit still has
    // the focus. The clamping happens at the next start, which shows 24.
    EXPECT_EQ(stored("MaxFiles_Value"), "5");

    form = start();
    EXPECT_EQ(form->MaxFiles->Text(), "24");
}

TEST_F(FormStorageTest, NegativeFormVersionRestoresNothingButClosingSavesAgain)
{
    // The values below are all well formed and would be restored under another version, so the
    // negative number alone holds them back.
    store("FormVersion", "-1");
    store("NormPos", "10,20,410,320");
    store("ShowCmd", "3");
    store("EdFolder_Text", "/srv/cam/");
    store("MaxFiles_Value", "48");
    auto form = start();
    EXPECT_EQ(form->widget()->frameGeometry().topLeft(), QPoint(100, 120));
    EXPECT_EQ(form->WindowState(), vcl::TWindowState::wsNormal);
    EXPECT_EQ(form->EdFolder->text, "/home/ann/VIDEO/");
    EXPECT_EQ(form->MaxFiles->Text(), "120");
    closeAndDestroy(std::move(form));
    // The closing save replaces the negative version with the form's own 0 and the stored folder
    // with the design's, so the next start restores again.
    EXPECT_EQ(stored("FormVersion"), "0");
    EXPECT_EQ(stored("EdFolder_Text"), "/home/ann/VIDEO/");
}

TEST_F(FormStorageTest, OtherPixelsPerInchKeepsPlaceAndSizeButRestoresStateAndControls)
{
    // Adding 24 to the current figure makes the two differ on whatever screen the test runs.
    store("PixelsPerInch", std::to_string(std::stoi(currentPixels()) + 24));
    store("NormPos", "10,20,410,320");
    store("ShowCmd", "3");
    store("EdFolder_Text", "/srv/cam/");
    auto form = start();
    EXPECT_EQ(form->WindowState(), vcl::TWindowState::wsMaximized);
    EXPECT_EQ(form->EdFolder->text, "/srv/cam/");
    // While the window is maximized its normal rectangle cannot be seen. Back to normal, it shows
    // the design's place, so the stored "10,20,410,320" was passed over.
    form->SetWindowState(vcl::TWindowState::wsNormal);
    QApplication::processEvents();
    EXPECT_EQ(form->widget()->frameGeometry(), QRect(100, 120, 640, 480));
}

// What the two placement names hold before a start, and the outer rectangle that must come of it.
struct NormPosCase
{
    const char* name;
    std::string variant; // "NormPos" with the screen size; empty: not stored
    std::string plain;   // "NormPos"; empty: not stored
    QRect expected;      // outer rectangle
};

void PrintTo(const NormPosCase& c, std::ostream* os)
{
    *os << c.name << ": variant \"" << c.variant << "\", plain \"" << c.plain << "\" -> "
        << c.expected.x() << "," << c.expected.y() << " " << c.expected.width() << "x"
        << c.expected.height();
}

class FormStorageNormPosTest : public FormStorageTest,
                               public testing::WithParamInterface<NormPosCase>
{
};

// An empty field leaves its value out of the registry altogether, so those cases cover a missing
// name and not an empty text. The suffix is worked out at run time, as the screen's size depends
// on the machine.
TEST_P(FormStorageNormPosTest, TakesTheScreenSizeVariantFirstAndOnlyAProperRectangle)
{
    if (!GetParam().variant.empty())
        store("NormPos" + screenSuffix(), GetParam().variant);
    if (!GetParam().plain.empty())
        store("NormPos", GetParam().plain);
    auto form = start();
    EXPECT_EQ(form->widget()->frameGeometry(), GetParam().expected);
}

// Has to agree with the bounds set in StationForm.
const QRect Designed(100, 120, 640, 480); // the design's outer size, frame included

// The four numbers are left, top, right and bottom: "10,20,410,320" is 400 by 300 at 10,20. A
// right edge at or before the left one, as in 300 to 300, gives no width and the design stays.
// With two numbers only, the size is the form's own. Runs of blanks and commas count as one
// separator, so ",," does not make an empty number.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormStorageNormPosTest,
    testing::Values(
        NormPosCase{"OnlyThePlainName", "", "10,20,410,320", QRect(10, 20, 400, 300)},
        NormPosCase{"VariantPreferred", "30,40,530,440", "10,20,410,320", QRect(30, 40, 500, 400)},
        NormPosCase{"EmptyVariantFallsBack", "", "10,20,410,320", QRect(10, 20, 400, 300)},
        NormPosCase{"RightEqualsLeft", "", "300,200,300,500", Designed},
        NormPosCase{"RightBeforeLeft", "", "300,200,100,500", Designed},
        NormPosCase{"MissingWordsTakeTheFormsSize", "", "10,20", QRect(10, 20, 640, 480)},
        NormPosCase{"BlanksAndCommas", "", " 10 , 20,,410 320", QRect(10, 20, 400, 300)}),
    [](const testing::TestParamInfo<NormPosCase>& info) { return std::string(info.param.name); });

TEST_F(FormStorageTest, ClosedWhileMinimizedComesUpMinimized)
{
    auto form = start();
    // Minimized through the widget, not through the form's own setter, so the store has to notice
    // a state the form was not told to take.
    form->widget()->showMinimized();
    QApplication::processEvents();
    closeAndDestroy(std::move(form));
    EXPECT_EQ(stored("ShowCmd"), "2");

    form = start();
    EXPECT_EQ(form->WindowState(), vcl::TWindowState::wsMinimized);
}

// A stored show command and the window state it must bring.
struct ShowCmdCase
{
    std::string stored;
    vcl::TWindowState state;
};

void PrintTo(const ShowCmdCase& c, std::ostream* os)
{
    *os << '"' << c.stored << '"';
}

class FormStorageShowCmdTest : public FormStorageTest,
                               public testing::WithParamInterface<ShowCmdCase>
{
};

TEST_P(FormStorageShowCmdTest, ShowCommandGivesTheState)
{
    store("ShowCmd", GetParam().stored);
    auto form = start();
    EXPECT_EQ(form->WindowState(), GetParam().state);
}

using enum vcl::TWindowState;
// Several commands share a state: 2, 6 and 7 minimize, 3 maximizes, and 1, 5 and 9 are normal. A
// number outside these, such as 0 or 4, and text that is no number fall back to normal.
INSTANTIATE_TEST_SUITE_P(Commands, FormStorageShowCmdTest,
                         testing::Values(ShowCmdCase{"1", wsNormal}, ShowCmdCase{"5", wsNormal},
                                         ShowCmdCase{"9", wsNormal}, ShowCmdCase{"2", wsMinimized},
                                         ShowCmdCase{"6", wsMinimized},
                                         ShowCmdCase{"7", wsMinimized},
                                         ShowCmdCase{"3", wsMaximized}, ShowCmdCase{"0", wsNormal},
                                         ShowCmdCase{"4", wsNormal}, ShowCmdCase{"x", wsNormal}));

TEST_F(FormStorageTest, ControlValueOfAnotherTypeIsSkippedSilently)
{
    {
        vcl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
        // A number where the store writes text. For a control's value this costs that control its
        // restore and nothing else; for a placement value the next test expects far more.
        registry.WriteInteger("MaxFiles_Value", 48);
        registry.WriteString("EdCap_Text", "750");
    }
    auto form = start();
    EXPECT_EQ(form->MaxFiles->Text(), "120");
    EXPECT_EQ(form->EdCap->text, "750");
    EXPECT_THAT(dialogs.texts(), IsEmpty());
}

class FormStorageWrongTypeTest : public FormStorageTest,
                                 public testing::WithParamInterface<const char*>
{
};

TEST_P(FormStorageWrongTypeTest, PlacementValueOfAnotherTypeStopsTheRestoreAndAllSaving)
{
    {
        vcl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
        registry.WriteString("EdFolder_Text", "/srv/cam/");
        registry.WriteString("NormPos", "10,20,410,320"); // so that every placement value is read
        // Comes last because it may overwrite the string just written: with "NormPos" as the
        // parameter, the text becomes a number.
        registry.WriteInteger(GetParam(), 1);
    }
    // Taken after the setup and before the form exists, so any later difference is the store's
    // doing.
    const std::string before = registryText();
    auto form = start();
    EXPECT_THAT(dialogs.texts(),
                ElementsAre("Invalid data type for '" + std::string(GetParam()) + "'"));
    EXPECT_TRUE(form->Showing()); // the window opens all the same
    // The stored folder is valid, yet the design's text stays: the failure in the placement ends
    // the restore before the controls get their values.
    EXPECT_EQ(form->EdFolder->text, "/home/ann/VIDEO/");
    closeAndDestroy(std::move(form));
    // A store that could not read its placement does not save on closing or on destruction, so the
    // odd value and the valid ones beside it survive.
    EXPECT_EQ(registryText(), before);
    EXPECT_EQ(dialogs.texts().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Values, FormStorageWrongTypeTest,
                         testing::Values("FormVersion", "Flags", "PixelsPerInch", "ShowCmd",
                                         "NormPos", "MinMaxPos"));

TEST_F(FormStorageTest, AnotherProgramNameStartsFromDefaultsUnderANewKey)
{
    store("EdFolder_Text", "/srv/cam/");
    // Starts from the overrides in force and changes the program's file alone, so the registry
    // stays in the temporary folders.
    auto overrides = win::Places::overrides();
    overrides.programFile = places.programFolder() + "/othercam.bin";
    win::Places::setForTest(overrides);

    auto form = start();
    // The key takes the program's file name without its extension: othercam.bin gives othercam.
    EXPECT_EQ(form->Main->ProgramKey(), "Software\\othercam");
    EXPECT_EQ(form->EdFolder->text, "/home/ann/VIDEO/");
    closeAndDestroy(std::move(form));
    EXPECT_EQ(stored("EdFolder_Text", "Software\\othercam\\SOFTWARE\\Tavrel\\Vistrona"),
              "/home/ann/VIDEO/");
    // The first program's value is still there, untouched by the run under the other name.
    EXPECT_EQ(stored("EdFolder_Text"), "/srv/cam/");
}

TEST_F(FormStorageTest, RegistryThatCannotBeCreatedShowsTheFailureAndDestroyingTriesAgain)
{
    // A file where the registry's folder should be: nothing can be read or written, root or not.
    const std::string folder = places.root() / "config/lapsecam";
    places.root().write("config/lapsecam", "not a folder");
    auto form = start();
    EXPECT_THAT(dialogs.texts(), IsEmpty()); // a missing store is no error
    form->Close();
    QApplication::processEvents();
    EXPECT_FALSE(form->Showing()); // closing goes on
    EXPECT_THAT(dialogs.texts(), ElementsAre("Failed to create key Software\\lapsecam."));

    // Writable again before the window is destroyed: the save on destruction succeeds.
    std::filesystem::remove(folder);
    std::filesystem::create_directories(folder);
    form.reset();
    EXPECT_EQ(dialogs.texts().size(), 1u);
    // A save made on closing writes "0" here, as the first test shows, so the "1" tells that this
    // one was made on destruction.
    EXPECT_EQ(stored("Visible"), "1");
    EXPECT_EQ(stored("FormVersion"), "0");
}

TEST_F(FormStorageTest, ReadOnlyRegistryFileKeepsItsValuesAndReportsEachSave)
{
    store("EdFolder_Text", "/srv/cam/");
    const std::string folder = places.root() / "config/lapsecam";
    ASSERT_EQ(::chmod(places.registryFile().c_str(), 0444), 0);
    // The folder is closed to writing too. The program saves by renaming a new file over the old
    // one, and that needs leave to write in the folder, not in the file.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string before = registryText();

    // File permissions bind root only without its overrides: run the window in a child.
    const int result = testing_support::runWithoutFileOverride([this] {
        auto form = start();
        if (form->EdFolder->text != "/srv/cam/")
            return 1;
        form->EdFolder->text = "/elsewhere/";
        closeAndDestroy(std::move(form));
        const auto texts = dialogs.texts();
        const std::string expected = "Failed to set data for 'FormVersion'";
        // Two messages: closing tries to save and fails, so destroying tries again. Both name
        // FormVersion because it is the first value written, and a save stops at its first
        // failure.
        if (texts.size() != 2 || texts[0] != expected || texts[1] != expected)
            return 2;
        return 0;
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(registryText(), before);
}

TEST_F(FormStorageTest, FormsOwnHandlersRunAfterRestoringBeforeSavingAndAfterSaving)
{
    store("EdFolder_Text", "/srv/cam/");
    // Declared before the form so that it outlives it; the handlers, the one for destruction
    // included, write to it by reference.
    std::vector<std::string> calls;
    bool allowClose = false;
    // The handlers are set in the design step, before the store is loaded, so the test sees how
    // they and the store take turns.
    auto form = std::make_unique<StationForm>([&](StationForm& f) {
        f.OnShow = [&calls, &f](vcl::TObject*) { calls.push_back("show " + f.EdFolder->text); };
        f.OnCloseQuery = [&](vcl::TObject*, bool& canClose) {
            calls.push_back("close query, Visible " + stored("Visible"));
            canClose = allowClose;
        };
        f.OnDestroy = [&](vcl::TObject*) {
            calls.push_back("destroy, Visible " + stored("Visible"));
        };
    });
    form->Show();
    form->Close(); // refused by the form's own handler: nothing saved
    QApplication::processEvents();
    EXPECT_TRUE(form->Showing());
    allowClose = true;
    form->Close();
    QApplication::processEvents();
    form.reset();
    // The folder is already restored when the show handler runs. Visible is missing at both close
    // queries, as the store saves only after the form has agreed and the refused close saved
    // nothing. By the time of destruction the save has been made.
    EXPECT_THAT(calls, ElementsAre("show /srv/cam/", "close query, Visible <missing>",
                                   "close query, Visible <missing>", "destroy, Visible 0"));
}

TEST_F(FormStorageTest, InactiveStoreNeitherRestoresNorSaves)
{
    store("EdFolder_Text", "/srv/cam/");
    const std::string before = registryText();
    // Switched off in the design step, since a store switched off after loading might already have
    // taken part.
    auto form = std::make_unique<StationForm>([](StationForm& f) { f.Main->SetActive(false); });
    form->Show();
    EXPECT_EQ(form->EdFolder->text, "/home/ann/VIDEO/");
    closeAndDestroy(std::move(form));
    EXPECT_EQ(registryText(), before);
}

} // namespace

namespace {

// The hive counts how often it rewrites its file. Thirteen values are nine for the placement and
// four controls; written one by one they would raise the count by thirteen, not by one.
TEST_F(FormStorageTest, ASaveIsOneRewriteOfTheSettingsFile)
{
    auto form = start(); // the first run creates the program key: one write
    win::RegistryHive& hive = win::RegistryHive::currentUser();
    const std::size_t before = hive.rewrites();
    form->Close();
    QApplication::processEvents();
    EXPECT_EQ(hive.rewrites(), before + 1); // thirteen values, the settings key created with them
    EXPECT_EQ(storedNames().size(), 13u);
    form.reset();
    EXPECT_EQ(hive.rewrites(), before + 1); // saved already: destroying writes nothing

    form = start();
    EXPECT_EQ(hive.rewrites(), before + 1); // the key is there: restoring writes nothing
    closeAndDestroy(std::move(form));
    // One for each of the two closings since the count was taken; the start in between added none.
    EXPECT_EQ(hive.rewrites(), before + 2);
}

TEST_F(FormStorageTest, AnUnreadableSettingsFileIsKeptAsideAndTheWindowStartsFromItsDesign)
{
    const std::string damaged = "\x01\x02 not a registry file, 50 MB of it in real life";
    const std::string file = places.registryFile();
    // One way for the settings file to be unreadable: how to set it up, how to tell that the thing
    // moved aside is the same one, and the reason the notice gives in brackets.
    struct Case
    {
        const char* what;
        std::function<void()> make;
        std::function<void(const std::string& aside)> expectKept;
        const char* problem;
    };
    // Opening a FIFO with no writer would block for good, and /dev/zero never comes to an end, so
    // both must be recognised by their kind before anything is read.
    const Case cases[] = {
        {"damaged", [&] { places.root().write("config/lapsecam/user.reg", damaged); },
         [&](const std::string& aside) { EXPECT_EQ(testing_support::readFile(aside), damaged); },
         "not a REGEDIT4 file"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         [](const std::string& aside) { EXPECT_TRUE(std::filesystem::is_fifo(aside)); },
         "not a regular file"},
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); },
         [](const std::string& aside) {
             // Looks at the link itself: what is kept aside must still be the link, not a copy of
             // what it leads to.
             EXPECT_EQ(std::filesystem::read_symlink(aside), "/dev/zero");
         },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left a new settings file and a kept one behind. Without a fresh folder
        // the setup would meet an existing file and the count of kept files would be wrong.
        std::filesystem::remove_all(places.root() / "config/lapsecam");
        std::filesystem::create_directories(places.root() / "config/lapsecam");
        dialogs.clear();
        c.make();
        auto form = start();           // neither blocks nor fills the memory
        QApplication::processEvents(); // the notice waits for the running handler to end
        EXPECT_EQ(form->EdFolder->text, "/home/ann/VIDEO/");
        // An assertion and not an expectation, because the next line takes the first element.
        ASSERT_EQ(dialogs.shown().size(), 1u);
        const vcl::ModalRequest& box = dialogs.shown()[0];
        EXPECT_EQ(box.title, "Video Capture");
        EXPECT_EQ(box.icon, vcl::TMsgDlgType::mtWarning);
        EXPECT_THAT(box.text, testing::HasSubstr(file + " could not be read (" + c.problem + ")"));
        closeAndDestroy(std::move(form));
        EXPECT_EQ(dialogs.shown().size(), 1u); // said once
        // Closing writes a new, readable settings file in the place of the one moved aside.
        EXPECT_EQ(stored("EdFolder_Text"), "/home/ann/VIDEO/");
        // Counts whatever lies beside user.reg, so a second kept copy or a leftover temporary file
        // fails the case too.
        int kept = 0;
        for (const auto& entry :
             std::filesystem::directory_iterator(places.root() / "config/lapsecam")) {
            const std::string name = entry.path().filename().string();
            if (name != "user.reg") {
                EXPECT_THAT(name, testing::StartsWith("user.reg.unreadable-"));
                c.expectKept(entry.path());
                ++kept;
            }
        }
        EXPECT_EQ(kept, 1);
    }
}

} // namespace

namespace {

// Another program (a text editor, a second copy) rewrites the settings file: the value's line
// replaced, or taken out when value is empty. The new file is renamed over the old one, as
// editors and this program save.
void editSettingsFile(const std::string& file, const std::string& name,
                      const std::optional<std::string>& value)
{
    std::string text = testing_support::readFile(file);
    const std::string head = "\"" + name + "\"=";
    // The newline ties the match to the start of a line, and the quote and equals sign end the
    // name, so "NormPos" does not find the variant with the screen size.
    const auto at = text.find("\n" + head);
    ASSERT_NE(at, std::string::npos) << name;
    const auto end = text.find('\n', at + 1);
    // The length takes in the line's own newline, which is why the new text brings one and an
    // empty text removes the line without leaving a gap. The value goes in as it is, so it must
    // hold no quote or backslash, which this file format escapes.
    text.replace(at + 1, end - at, value ? head + "\"" + *value + "\"\n" : "");
    const std::string temporary = file + ".edit";
    {
        // The block closes the stream, so the text is written out before the file is renamed.
        std::ofstream out(temporary, std::ios::binary);
        out << text;
    }
    ASSERT_EQ(std::rename(temporary.c_str(), file.c_str()), 0);
}

// Adds what is needed to change the file behind a running form's back and to read what the program
// logs about it.
class FormStorageMergeTest : public FormStorageTest
{
protected:
    // A first run that saved every value, then the run under test, up.
    std::unique_ptr<StationForm> secondRun()
    {
        // The first run puts every value in the file; edit() fails for a name that has no line
        // there.
        closeAndDestroy(start());
        return start();
    }

    void edit(const std::string& name, const std::optional<std::string>& value)
    {
        editSettingsFile(places.registryFile(), name, value);
    }

    // Collects the event log's lines. Tests clear it just before closing, so that only the save
    // under test is counted.
    testing_support::EventLogCapture log;
};

// The save weighs three states: the value as this run knew it, as the file has it now, and as the
// window has it now. The folder and EdCap changed only in the file, so the file wins; EdFile and
// MaxFiles changed only in the window, so the window wins. One log line names the values kept.
TEST_F(FormStorageMergeTest, ValuesEditedInTheFileWhileRunningStayAndTheWindowsChangesAreSaved)
{
    auto form = secondRun();
    edit("EdFolder_Text", "/srv/edited/");
    edit("EdCap_Text", "1000");
    form->EdFile->text = "20240305_08.AVI"; // as Start writes it
    form->MaxFiles->SetValue(48);
    log.clear();
    closeAndDestroy(std::move(form));

    EXPECT_EQ(stored("EdFolder_Text"), "/srv/edited/");
    EXPECT_EQ(stored("EdCap_Text"), "1000");
    EXPECT_EQ(stored("EdFile_Text"), "20240305_08.AVI");
    EXPECT_EQ(stored("MaxFiles_Value"), "48");
    EXPECT_EQ(storedNames().size(), 13u);
    const auto lines = log.containing("changed by another program");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], testing::HasSubstr(places.registryFile()));
    EXPECT_THAT(lines[0],
                testing::HasSubstr("kept EdFolder_Text, EdCap_Text as the file has them"));

    form = start(); // and the next run shows them
    EXPECT_EQ(form->EdFolder->text, "/srv/edited/");
    EXPECT_EQ(form->EdCap->text, "1000");
}

// Changed on both sides, the value is saved as the window has it, and the log says so.
TEST_F(FormStorageMergeTest, AValueChangedInTheWindowToo)
{
    auto form = secondRun();
    edit("EdFolder_Text", "/srv/edited/");
    form->EdFolder->text = "/srv/typed/";
    log.clear();
    closeAndDestroy(std::move(form));
    EXPECT_EQ(stored("EdFolder_Text"), "/srv/typed/");
    const auto lines = log.containing("changed by another program");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], testing::HasSubstr("saved EdFolder_Text as changed in this program"));
}

TEST_F(FormStorageMergeTest, PlacementAndRemovedValuesEditedInTheFileStayToo)
{
    auto form = secondRun();
    // Both names are edited, as a save writes both and the next start would prefer the one with
    // the screen size.
    edit("NormPos", "10,20,560,370");
    edit("NormPos" + screenSuffix(), "10,20,560,370");
    edit("MaxFiles_Value", std::nullopt); // back to the design's value at the next start
    closeAndDestroy(std::move(form));
    EXPECT_EQ(stored("NormPos"), "10,20,560,370");
    EXPECT_EQ(stored("NormPos" + screenSuffix()), "10,20,560,370");
    // A line taken out counts as an edit like any other: the save does not put the value back.
    EXPECT_EQ(stored("MaxFiles_Value"), "<missing>");
    EXPECT_EQ(stored("Visible"), "0");
}

TEST_F(FormStorageMergeTest, NothingEditedSavesAsBeforeAndSaysNothing)
{
    auto form = secondRun();
    form->EdCap->text = "750";
    log.clear();
    closeAndDestroy(std::move(form));
    EXPECT_EQ(stored("EdCap_Text"), "750");
    EXPECT_THAT(log.containing("changed by another program"), IsEmpty());
}

TEST_F(FormStorageMergeTest, AFileDamagedWhileRunningIsKeptAsideAndEverythingSavedAnew)
{
    auto form = secondRun();
    form->EdFolder->text = "/srv/typed/";
    // Written while the form is up, after it has restored, so the damage is met by the save and
    // not by the start.
    places.root().write("config/lapsecam/user.reg", "\x01 damaged while running");
    closeAndDestroy(std::move(form));
    EXPECT_EQ(storedNames().size(), 13u);
    EXPECT_EQ(stored("EdFolder_Text"), "/srv/typed/");
    // Untouched in this run and gone from the file, it is still saved: with no readable file to
    // compare with, the window's values are written in full.
    EXPECT_EQ(stored("EdCap_Text"), "500");
}

} // namespace

namespace {

// A placement stored on a larger screen, at another scale, or on a monitor since unplugged.
TEST_F(FormStorageTest, ARestoredPlacementIsKeptOnTheVisibleScreen)
{
    // The available area, which leaves out panels and the like; a restored window must fit in
    // this, not in the whole screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The first case is 640 wide and runs to 1340, so it moves left until its right edge meets the
    // screen's, its size kept. The second, 2000 by 1500, shrinks to the available area. The third
    // lies wholly outside and comes to the top left corner with its 500 by 400. The expected
    // values take a screen narrower than 1340 and at least 580 high.
    const struct
    {
        const char* name;
        std::string stored;
        QRect expected;
    } cases[] = {
        {"over the right edge", "700,100,1340,580",
         QRect(screen.left() + screen.width() - 640, 100, 640, 480)},
        {"larger than the screen", "200,100,2200,1600", screen},
        {"on a monitor now gone", "-3000,-2000,-2500,-1600",
         QRect(screen.left(), screen.top(), 500, 400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored under the name with the screen size because that one is read first, and the
        // closing of the case before has written to it.
        store("NormPos" + screenSuffix(), c.stored);
        auto form = start();
        EXPECT_EQ(form->widget()->frameGeometry(), c.expected);
        closeAndDestroy(std::move(form));
    }
}

} // namespace

namespace {

// A run without a display (its offscreen screen is nobody's) leaves the desktop's placement be.
TEST_F(FormStorageTest, APlacementIsKeptAsStoredWhereTheScreenIsNobodys)
{
    store("NormPos", "1000,500,1800,1000");
    store("NormPos" + screenSuffix(), "1000,500,1800,1000");
    // With this off, the rectangle is used as stored even where it lies outside the screen: 1000
    // to 1800 and 500 to 1000 give 800 by 500 at 1000,500.
    auto form = std::make_unique<StationForm>([](StationForm& f) { f.SetKeepOnScreen(false); });
    form->Show();
    QApplication::processEvents();
    EXPECT_EQ(form->widget()->frameGeometry(), QRect(1000, 500, 800, 500));
    closeAndDestroy(std::move(form));
    // Moving the window into view would have saved the moved place here, and the stored one would
    // be lost.
    EXPECT_EQ(stored("NormPos"), "1000,500,1800,1000");
}

} // namespace
