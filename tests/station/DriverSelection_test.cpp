// SPDX-License-Identifier: GPL-2.0-or-later
// The driver dialog and the buttons that open the driver's own dialogs.
#include "support/station/StationTest.h"

#include "station/DlgTreiber.h"

#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/settings/NetworkCameraStore.h"
#include "support/avicap/drivers/FakeFrameDriver.h"

#include <QDialog>
#include <QLineEdit>

#include <QComboBox>
#include <QPushButton>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::StationTest;

namespace {

// What the driver dialog held while it was up.
struct SeenDialog
{
    std::vector<std::string> items;
    // -2 is neither an entry nor -1, the value for no selection, so a dialog that was never looked
    // at cannot pass for either.
    int itemIndex = -2;
    // Starts as true so that the check for a closed driver fails if the dialog never came up.
    bool driverOpen = true;
    std::string caption;
    std::string name;
};

// Scripts the modal driver dialog. answerDriverDialog queues a callback that must be in place
// before BtDriver is clicked; it runs while the dialog is up, copies what it shows into seen and
// returns the modal result. Copies are needed because the dialog is gone by the time the click
// returns, so the tests must not keep a pointer to it.
class DriverSelectionTest : public StationTest
{
protected:
    // Answers the next dialog: looks at it, picks select (unless -2), returns result.
    void answerDriverDialog(int result, int select = -2)
    {
        // select and result are captured by value because the callback runs after this method has
        // returned; seen and form() are reached through this, at the time the dialog is shown.
        dialogs.answerWith([this, result, select](const vcl::ModalRequest& request) {
            auto* dialog = dynamic_cast<TDlgEinstell*>(request.component);
            // Another kind of dialog is cancelled and leaves seen at its starting values, so the
            // checks on seen then fail.
            if (dialog == nullptr)
                return vcl::mrCancel;
            const vcl::TStringList& items = dialog->ComboBox1->Items();
            for (int i = 0; i < items.Count(); ++i)
                seen.items.push_back(items[i]);
            // Read before SetItemIndex below, so that seen holds the dialog's own preselection and
            // not the test's pick.
            seen.itemIndex = dialog->ComboBox1->ItemIndex();
            seen.driverOpen = form().VideoCap1->DriverOpen();
            seen.caption = dialog->Caption();
            seen.name = request.dialogName;
            if (select != -2)
                dialog->ComboBox1->SetItemIndex(select);
            return result;
        });
    }

    SeenDialog seen;
};

TEST_F(DriverSelectionTest, TheDialogListsTheDriversWithTheCurrentOneSelectedWhileTheDriverIsClosed)
{
    installDrivers({{0, "Cam A"}, {1, "Cam B"}});
    createForm();
    answerDriverDialog(vcl::mrOk);
    click(form().BtDriver);
    // Each entry is name, blank, version; the fixture numbers the versions by index.
    EXPECT_THAT(seen.items, ElementsAre("Cam A 1.0", "Cam B 1.1"));
    EXPECT_EQ(seen.itemIndex, 0);
    EXPECT_FALSE(seen.driverOpen);
    EXPECT_EQ(seen.caption, "Captrue Driver");
    EXPECT_EQ(seen.name, "DlgEinstell");
    // Enter at once: the current driver stays, opened again with its picture.
    EXPECT_EQ(form().VideoCap1->DriverIndex(), 0);
    EXPECT_TRUE(form().VideoCap1->DriverOpen());
    EXPECT_TRUE(form().VideoCap1->VideoPreview());
    EXPECT_EQ(form().Caption(), "Cam A");
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

TEST_F(DriverSelectionTest, ChoosingTheSecondDriverConnectsItAndShowsItsName)
{
    installDrivers({{0, "Cam A"}, {1, "Cam B"}});
    createForm();
    answerDriverDialog(vcl::mrOk, 1);
    click(form().BtDriver);
    EXPECT_EQ(form().VideoCap1->DriverIndex(), 1);
    EXPECT_EQ(form().VideoCap1->DriverName(), "Cam B");
    EXPECT_TRUE(form().VideoCap1->DriverOpen());
    // Creation connected driver 0 only, so the single connect counted here comes from the choice
    // in the dialog.
    EXPECT_EQ(driver(1).count(WM_CAP_DRIVER_CONNECT), 1);
    // The last preview message is the one that counts: wParam 1 switches the preview on, 0 would
    // switch it off.
    EXPECT_EQ(driver(1).messagesOf(WM_CAP_SET_PREVIEW).back().wParam, 1u);
    EXPECT_EQ(form().Caption(), "Cam B");
}

TEST_F(DriverSelectionTest, CancelKeepsTheDriverYetClosesAndReopensIt)
{
    installDrivers({{0, "Cam A"}, {1, "Cam B"}});
    createForm();
    // Replaces the driver's name, so that finding Cam A again below proves that the caption is set
    // after a cancel too.
    form().SetCaption("something else");
    // Creation has already connected driver 0, so the reopening is measured as one more than this
    // count.
    const int connectsBefore = driver(0).count(WM_CAP_DRIVER_CONNECT);
    // Picks the second entry and still cancels: the pick must have no effect.
    answerDriverDialog(vcl::mrCancel, 1);
    click(form().BtDriver);
    EXPECT_EQ(form().VideoCap1->DriverIndex(), 0);
    EXPECT_EQ(driver(0).count(WM_CAP_DRIVER_CONNECT), connectsBefore + 1);
    EXPECT_EQ(driver(1).count(WM_CAP_DRIVER_CONNECT), 0);
    EXPECT_TRUE(form().VideoCap1->VideoPreview());
    EXPECT_FALSE(form().VideoCap1->VideoOverlay());
    EXPECT_EQ(form().Caption(), "Cam A");
}

TEST_F(DriverSelectionTest, WithNoDriverInstalledOkLeavesNoneAndTheReopeningFails)
{
    installDrivers({});
    createForm();
    // Creation without a driver has already shown the same error. Clearing it leaves only the box
    // that comes from the click.
    dialogs.clear();
    answerDriverDialog(vcl::mrOk);
    click(form().BtDriver);
    EXPECT_THAT(seen.items, IsEmpty());
    EXPECT_EQ(seen.itemIndex, -1);
    EXPECT_EQ(form().VideoCap1->DriverIndex(), -1);
    EXPECT_FALSE(form().VideoCap1->DriverOpen());
    EXPECT_THAT(errorBoxes(), ElementsAre("Can not connect capture driver with capture window."));
    EXPECT_EQ(form().Caption(), "Video Capture");
}

TEST_F(DriverSelectionTest, AFailingConnectIsShownAfterTheDialogWasFreed)
{
    installDrivers({{0, "Cam A"}, {1, "Cam B"}});
    createForm();
    driver(1).failConnect();
    // Starts as true so that the test also fails if no connect message ever arrives.
    bool dialogAliveAtConnect = true;
    // Runs while driver 1 handles the message, so it sees the form's components at the very moment
    // of the connect.
    driver(1).onMessage = [&](const avicap::ScriptedDriver::Message& message) {
        if (message.message == WM_CAP_DRIVER_CONNECT)
            dialogAliveAtConnect = form().FindComponent("DlgEinstell") != nullptr;
    };
    answerDriverDialog(vcl::mrOk, 1);
    click(form().BtDriver);
    EXPECT_FALSE(dialogAliveAtConnect);
    EXPECT_THAT(errorBoxes(), ElementsAre("Can not connect capture driver with capture window."));
    // The choice is kept although the connect failed: index 1 is selected while its driver stays
    // closed.
    EXPECT_EQ(form().VideoCap1->DriverIndex(), 1);
    EXPECT_FALSE(form().VideoCap1->DriverOpen());
    EXPECT_EQ(form().Caption(), "Cam A"); // the caption step did not run
    // The user tries again and goes back to the first driver.
    answerDriverDialog(vcl::mrOk, 0);
    click(form().BtDriver);
    EXPECT_TRUE(form().VideoCap1->DriverOpen());
    EXPECT_EQ(form().Caption(), "Cam A");
}

struct DialogButtonCase
{
    const char* name;
    bool hasFormat;
    bool hasSource;
    int formatDialogs; // WM_CAP_DLG_VIDEOFORMAT messages after clicking "Format..."
    int sourceDialogs; // WM_CAP_DLG_VIDEOSOURCE messages after clicking "Source..."
};

void PrintTo(const DialogButtonCase& c, std::ostream* os)
{
    *os << c.name << ": " << (c.hasFormat ? "has" : "no") << " format dialog, "
        << (c.hasSource ? "has" : "no") << " source dialog";
}

// Takes the parameter through WithParamInterface because DriverSelectionTest already brings in
// testing::Test; TestWithParam would add that base a second time.
class DriverDialogButtonTest : public DriverSelectionTest,
                               public ::testing::WithParamInterface<DialogButtonCase>
{
};

TEST_P(DriverDialogButtonTest, FormatAndSourceOpenOnlyWhatTheDriverHasCompressionAlways)
{
    const DialogButtonCase c = GetParam();
    installDrivers({{0, "Cam A"}});
    // The capabilities and the dialog answers are scripted before createForm, which connects the
    // driver.
    driver(0).caps.fHasDlgVideoFormat = c.hasFormat;
    driver(0).caps.fHasDlgVideoSource = c.hasSource;
    driver(0).answerDialogs(1);
    createForm();
    click(form().Btformat);
    click(form().BtSource);
    click(form().BTCompress);
    EXPECT_EQ(driver(0).count(WM_CAP_DLG_VIDEOFORMAT), c.formatDialogs);
    EXPECT_EQ(driver(0).count(WM_CAP_DLG_VIDEOSOURCE), c.sourceDialogs);
    // Compression has no flag in the cases: one click gives one message whatever the two flags
    // say.
    EXPECT_EQ(driver(0).count(WM_CAP_DLG_VIDEOCOMPRESSION), 1);
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

// The last argument names each case after its name field; gtest takes only unique names of
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Capabilities, DriverDialogButtonTest,
                         ::testing::Values(DialogButtonCase{"Both", true, true, 1, 1},
                                           DialogButtonCase{"FormatOnly", true, false, 1, 0},
                                           DialogButtonCase{"SourceOnly", false, true, 0, 1},
                                           DialogButtonCase{"Neither", false, false, 0, 0}),
                         [](const ::testing::TestParamInfo<DialogButtonCase>& info) {
                             return std::string(info.param.name);
                         });

// The dialog is built without an owner and is not shown, so neither the fixture nor a driver is
// needed.
TEST(DriverDialogTest, LayoutIsTheDesigns)
{
    TDlgEinstell dialog(nullptr);
    EXPECT_EQ(dialog.ClientWidth(), 309);
    EXPECT_EQ(dialog.ClientHeight(), 108);
    EXPECT_EQ(dialog.Position(), vcl::TPosition::poScreenCenter);
    EXPECT_EQ(dialog.BorderStyle(), vcl::TFormBorderStyle::bsDialog);
    struct Placed
    {
        vcl::TControl* control;
        int left, top, width, height;
    } placed[] = {{dialog.OKBtn, 55, 68, 75, 25},
                  {dialog.CancelBtn, 159, 68, 75, 25},
                  {dialog.ComboBox1, 24, 16, 265, 21},
                  {dialog.Bevel1, 8, 8, 297, 49}};
    for (const Placed& p : placed) {
        // Compares the geometry of the Qt widget, that is, what is really laid out, and names the
        // control if it is off.
        EXPECT_EQ(p.control->widget()->geometry(), QRect(p.left, p.top, p.width, p.height))
            << p.control->Name();
    }
    // Default makes Enter press OK and Cancel makes Escape press Cancel; the ModalResult is what
    // the click hands back to the caller.
    EXPECT_TRUE(dialog.OKBtn->Default());
    EXPECT_EQ(dialog.OKBtn->ModalResult(), vcl::mrOk);
    EXPECT_TRUE(dialog.CancelBtn->Cancel());
    EXPECT_EQ(dialog.CancelBtn->ModalResult(), vcl::mrCancel);
    auto* combo = qobject_cast<QComboBox*>(dialog.ComboBox1->widget());
    ASSERT_NE(combo, nullptr);
    // With no free text, a choice can only be one of the listed drivers.
    EXPECT_FALSE(combo->isEditable());
}

} // namespace

namespace {

// A camera plugged in, or a network camera added, before the current driver moves it to another
// number: the number chosen then names the new driver, which is the one connected and shown.
TEST_F(DriverSelectionTest, ANumberThatNowNamesAnotherDriverIsThatDriver)
{
    installDrivers({{0, "Cam A"}});
    createForm();
    ASSERT_EQ(form().Caption(), "Cam A");
    dialogs.answerWith([this](const vcl::ModalRequest&) {
        installDrivers({{0, "Yard"}, {1, "Cam A"}});
        return vcl::mrOk; // the entry at 0 stays selected
    });
    click(form().BtDriver);
    EXPECT_EQ(form().VideoCap1->DriverIndex(), 0);
    EXPECT_EQ(form().VideoCap1->DriverName(), "Yard");
    EXPECT_EQ(form().Caption(), "Yard");
    EXPECT_TRUE(form().VideoCap1->DriverOpen());
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

TEST_F(DriverSelectionTest, TheNetworkButtonSitsBesideCancelAndLeavesTheDesignAsItWas)
{
    installDrivers({{0, "Cam A"}});
    createForm();
    struct Bounds
    {
        int left, top, width, height, tabOrder;
        bool operator==(const Bounds&) const = default;
    };
    std::vector<Bounds> seenBounds;
    dialogs.answerWith([&](const vcl::ModalRequest& request) {
        auto* dialog = dynamic_cast<TDlgEinstell*>(request.component);
        for (vcl::TWinControl* control : std::initializer_list<vcl::TWinControl*>{
                 dialog->OKBtn, dialog->CancelBtn, dialog->ComboBox1, dialog->NetworkBtn})
            seenBounds.push_back({control->Left(), control->Top(), control->Width(),
                                  control->Height(), control->TabOrder()});
        EXPECT_EQ(dialog->ClientWidth(), 309);
        EXPECT_EQ(dialog->ClientHeight(), 108);
        EXPECT_EQ(dialog->NetworkBtn->Caption(), "Network...");
        return vcl::mrCancel;
    });
    click(form().BtDriver);
    EXPECT_THAT(seenBounds, ElementsAre(Bounds{55, 68, 75, 25, 0}, Bounds{159, 68, 75, 25, 1},
                                        Bounds{24, 16, 265, 21, 2}, Bounds{240, 68, 61, 25, 3}));
}

// Network..., Add..., the camera typed in and confirmed: the driver list is read again with the
// camera in it, selected, and OK connects it.
TEST_F(DriverSelectionTest, ACameraAddedThroughNetworkIsListedSelectedAndConnectedByOk)
{
    avicap::DriverList::instance().installSourcesForTest(
        {[](const auto&) {
             return std::vector<std::shared_ptr<avicap::CaptureDriver>>{
                 std::make_shared<avicap::FakeFrameDriver>("Cam A", "1.0")};
         },
         [](const avicap::NetworkCamera& camera) {
             return std::make_shared<avicap::FakeFrameDriver>(camera.name, "network");
         }});
    createForm();
    ASSERT_EQ(form().Caption(), "Cam A");
    dialogs.answerWith([this](const vcl::ModalRequest& request) {
        auto* dialog = dynamic_cast<TDlgEinstell*>(request.component);
        EXPECT_EQ(dialog->ComboBox1->Items().Count(), 2);
        click(dialog->NetworkBtn);
        const vcl::TStringList& items = dialog->ComboBox1->Items();
        for (int i = 0; i < items.Count(); ++i)
            seen.items.push_back(items[i]);
        seen.itemIndex = dialog->ComboBox1->ItemIndex();
        return vcl::mrOk;
    });
    dialogs.answerWith([](const vcl::ModalRequest& list) {
        EXPECT_EQ(list.dialogName, "NetworkCamerasDialog");
        list.dialog->findChild<QPushButton*>("add")->click();
        return vcl::mrCancel; // Close
    });
    dialogs.answerWith([](const vcl::ModalRequest& camera) {
        camera.dialog->findChild<QLineEdit*>("name")->setText("Yard");
        camera.dialog->findChild<QLineEdit*>("url")->setText("rtsp://viewer:pw@cam/stream2");
        auto* dialog = qobject_cast<QDialog*>(camera.dialog);
        dialog->accept();
        return dialog->result() == QDialog::Accepted ? vcl::mrOk : vcl::mrCancel;
    });
    click(form().BtDriver);
    EXPECT_THAT(seen.items, ElementsAre("Cam A 1.0", "Yard network", "Test Pattern 1.0"));
    EXPECT_EQ(seen.itemIndex, 1);
    EXPECT_EQ(form().VideoCap1->DriverIndex(), 1);
    EXPECT_EQ(form().Caption(), "Yard");
    EXPECT_TRUE(form().VideoCap1->DriverOpen());
    ASSERT_EQ(avicap::NetworkCameraStore::load().size(), 1u);
    EXPECT_EQ(avicap::NetworkCameraStore::load()[0].password, "pw");
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

} // namespace
