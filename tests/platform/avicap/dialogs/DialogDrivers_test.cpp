// SPDX-License-Identifier: GPL-2.0-or-later
// The driver dialogs through their messages, answered through the dialog seam: confirmed they
// change the driver and are remembered for it, cancelled they change nothing.

#include "platform/avicap/encode/FrameEncoder.h"
#include "platform/avicap/settings/DriverSettingsStore.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/RegistryHive.h"
#include "support/avicap/base/Succeeded.h"
#include "support/avicap/drivers/FakeFrameDriver.h"
#include "support/avicap/window/CaptureServiceFixture.h"
#include "support/vcl/EventLogCapture.h"
#include "support/vcl/ScriptedDialogs.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace avicap {
namespace {

using testing::HasSubstr;
using testing_support::ScriptedDialogs;
using testing_support::succeeded;

// The control's id in hexadecimal without padding names its widget, so id 255 would be found as
// "control_ff".
QString controlName(std::uint32_t id)
{
    return QString("control_%1").arg(id, 0, 16);
}

// Connects the fake camera but brings no scripted answers, so a test built directly on this class
// gets the real dialog. DialogTest adds the answers.
class DialogTestBase : public CaptureServiceFixture
{
protected:
    DialogTestBase()
    {
        // The driver has to be installed before the window connects to index 0. The camera member
        // already exists here, as members are initialised before the constructor's body runs.
        install({{0, camera}});
        createWindow();
        connect(0);
    }

    // Reconnects, so the settings are read from the registry again.
    void reconnect()
    {
        send(msg::DriverDisconnect);
        ASSERT_NE(connect(0), 0);
    }

    // Shared with the service, so a test can change the device behind its back and look at what
    // was set on it. The same object stays through a reconnect, with whatever state it has; tests
    // that check remembered settings first put it back by hand.
    std::shared_ptr<FakeFrameDriver> camera = std::make_shared<FakeFrameDriver>();
};

class DialogTest : public DialogTestBase
{
protected:
    ScriptedDialogs dialogs;
};

TEST_F(DialogTest, EachDialogGoesThroughTheSeamWithItsTitleAndName)
{
    struct Case
    {
        UINT message;
        const char* title;
        const char* name;
    };
    // Each message is sent twice: cancelled it must return 0, confirmed without a change it must
    // return nonzero.
    for (const Case& c :
         {Case{msg::DlgVideoFormat, "Video Format", "FormatDialog"},
          Case{msg::DlgVideoSource, "Video Source", "SourceDialog"},
          Case{msg::DlgVideoCompression, "Video Compression", "CompressionDialog"}}) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's requests, so that the count of 1 and shown()[0] belong to this
        // message.
        dialogs.clear();
        dialogs.answer(vcl::mrCancel);
        EXPECT_EQ(send(c.message), 0);
        ASSERT_EQ(dialogs.shown().size(), 1u);
        const vcl::ModalRequest& shown = dialogs.shown()[0];
        EXPECT_EQ(shown.kind, vcl::ModalRequest::Kind::Dialog);
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.dialogName, c.name);
        ASSERT_NE(shown.dialog, nullptr);
        EXPECT_NE(qobject_cast<QDialog*>(shown.dialog), nullptr);

        dialogs.answer(vcl::mrOk);
        EXPECT_NE(send(c.message), 0);
    }
}

TEST_F(DialogTest, WithoutADriverNoDialogIsShown)
{
    send(msg::DriverDisconnect);
    // The message must fail before a dialog is built, which the empty list of shown dialogs
    // proves; the return value alone would look the same as a cancel.
    for (UINT message : {msg::DlgVideoFormat, msg::DlgVideoSource, msg::DlgVideoCompression})
        EXPECT_EQ(send(message), 0);
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_THAT(lastError(), HasSubstr("No capture driver is connected"));
}

TEST_F(DialogTest, FormatConfirmedChangesTheFrameSizeAndIsRemembered)
{
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        auto* sizes = request.dialog->findChild<QComboBox*>("frameSize");
        auto* formats = request.dialog->findChild<QComboBox*>("pixelFormat");
        EXPECT_EQ(sizes->count(), 3);
        EXPECT_EQ(sizes->currentData().toSize(), QSize(320, 240));
        // Items are picked by their data, not their position, so the order of the list does not
        // matter. findData() gives -1 for a missing size, which would show up in the status checks
        // below.
        sizes->setCurrentIndex(sizes->findData(QSize(640, 480)));
        formats->setCurrentIndex(formats->findData(FakeFrameDriver::Yuyv));
        return vcl::mrOk;
    });
    ASSERT_NE(send(msg::DlgVideoFormat), 0);
    EXPECT_EQ(status().uiImageWidth, 640u);
    EXPECT_EQ(status().uiImageHeight, 480u);
    EXPECT_EQ(camera->current.fourcc, FakeFrameDriver::Yuyv);

    // Puts the device back to its first format by hand, so that 640x480 YUYV after the reconnect
    // can only come from the stored settings.
    camera->current = camera->offered[0];
    reconnect();
    EXPECT_EQ(status().uiImageWidth, 640u);
    EXPECT_EQ(camera->current.fourcc, FakeFrameDriver::Yuyv);
}

TEST_F(DialogTest, FormatCancelledChangesNothing)
{
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        auto* sizes = request.dialog->findChild<QComboBox*>("frameSize");
        sizes->setCurrentIndex(sizes->findData(QSize(640, 480)));
        return vcl::mrCancel;
    });
    EXPECT_EQ(send(msg::DlgVideoFormat), 0);
    EXPECT_EQ(status().uiImageWidth, 320u);
    // The first check shows that the running driver was left alone; the reconnect shows that
    // nothing was stored either.
    reconnect();
    EXPECT_EQ(status().uiImageWidth, 320u);
}

TEST_F(DialogTest, FormatTheDriverRefusesFailsWithTheReason)
{
    dialogs.answerWith([this](const vcl::ModalRequest& request) {
        auto* sizes = request.dialog->findChild<QComboBox*>("frameSize");
        sizes->setCurrentIndex(sizes->findData(QSize(640, 480)));
        camera->offered.resize(3); // withdrawn while the dialog is up
        return vcl::mrOk;
    });
    // The dialog's lists were filled before the format went away, so the choice is valid in the
    // dialog and refused only when it is applied. The message then returns 0 as for a cancel, but
    // with a reason, and the old 320 wide format stays in use.
    EXPECT_EQ(send(msg::DlgVideoFormat), 0);
    EXPECT_THAT(lastError(), HasSubstr("format not offered"));
    EXPECT_EQ(status().uiImageWidth, 320u);
}

TEST_F(DialogTest, SourceControlsApplyAsTheyMoveAndCancelPutsThemBack)
{
    dialogs.answerWith([this](const vcl::ModalRequest& request) {
        request.dialog->findChild<QSlider*>(controlName(FakeFrameDriver::BrightnessId))
            ->setValue(40);
        request.dialog->findChild<QCheckBox*>(controlName(FakeFrameDriver::MirrorId))
            ->setChecked(true);
        auto* power =
            request.dialog->findChild<QComboBox*>(controlName(FakeFrameDriver::PowerLineId));
        // Chosen by the control's value 2, which need not be the item's position in the list.
        power->setCurrentIndex(power->findData(2));
        auto* input = request.dialog->findChild<QComboBox*>("input");
        input->setCurrentIndex(1);
        // Applied while the dialog is still up.
        EXPECT_EQ(camera->controlsSet[FakeFrameDriver::BrightnessId], 40);
        // These checks run inside the answer, before the dialog returns. After the send it would
        // be too late to tell a change made at once from one made on closing, as cancel has undone
        // them by then.
        EXPECT_EQ(camera->controlsSet[FakeFrameDriver::MirrorId], 1);
        EXPECT_EQ(camera->controlsSet[FakeFrameDriver::PowerLineId], 2);
        EXPECT_EQ(camera->currentInput, 1);
        return vcl::mrCancel;
    });
    EXPECT_EQ(send(msg::DlgVideoSource), 0);
    // The values from before the dialog are back. The third control started at 1, so undoing must
    // restore what was there and not simply write zeros.
    EXPECT_EQ(camera->pictureControls[0].value, 0);
    EXPECT_EQ(camera->pictureControls[1].value, 0);
    EXPECT_EQ(camera->pictureControls[2].value, 1);
    EXPECT_EQ(camera->currentInput, 0);
}

TEST_F(DialogTest, SourceConfirmedIsKeptAndRemembered)
{
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        EXPECT_TRUE(request.dialog->findChild<QCheckBox*>("stamp")->isChecked()); // on by default
        request.dialog->findChild<QSlider*>(controlName(FakeFrameDriver::BrightnessId))
            ->setValue(-20);
        request.dialog->findChild<QCheckBox*>("stamp")->setChecked(false);
        request.dialog->findChild<QComboBox*>("input")->setCurrentIndex(1);
        return vcl::mrOk;
    });
    ASSERT_NE(send(msg::DlgVideoSource), 0);
    EXPECT_EQ(camera->pictureControls[0].value, -20);

    // Brightness and input are reset on the device itself, so only the stored settings can bring
    // back -20 and input 1.
    camera->pictureControls[0].value = 0;
    camera->currentInput = 0;
    reconnect();
    EXPECT_EQ(camera->pictureControls[0].value, -20);
    EXPECT_EQ(camera->currentInput, 1);
    // The stamp is not looked up on the camera, so its stored value is checked by opening the
    // dialog again.
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        EXPECT_FALSE(request.dialog->findChild<QCheckBox*>("stamp")->isChecked());
        return vcl::mrCancel;
    });
    send(msg::DlgVideoSource);
}

// A TV input's 720x576 is in the list only once the input is set: input first, then format.
TEST_F(DialogTest, StoredFormatOfAnotherInputIsTakenAfterItsInput)
{
    const VideoFormat tv{FakeFrameDriver::Yuyv, 720, 576, "YUYV", {}};
    // Input 1 gets a list of its own with 720x576 as the single format.
    camera->offeredByInput[1] = {tv};
    DriverSettings stored;
    stored.input = 1;
    stored.format = tv;
    // Saved straight to the store under the camera's description, without a dialog; the reconnect
    // below is what applies it.
    ASSERT_TRUE(succeeded(DriverSettingsStore::save(camera->describe(), stored)));
    reconnect();
    EXPECT_EQ(camera->currentInput, 1);
    EXPECT_EQ(camera->current.width, 720);
    EXPECT_EQ(camera->current.height, 576);
    // The final size alone is not enough: a format tried too early and refused would leave an
    // error here.
    EXPECT_TRUE(errors.empty()) << lastError();
}

TEST_F(DialogTest, StoredFormatTheInputDoesNotOfferIsReported)
{
    // The input offers 576 lines while 480 are stored, so the input can be restored but the format
    // cannot.
    camera->offeredByInput[1] = {{FakeFrameDriver::Yuyv, 720, 576, "YUYV", {}}};
    DriverSettings stored;
    stored.input = 1;
    stored.format = VideoFormat{FakeFrameDriver::Yuyv, 720, 480, "YUYV", {}};
    ASSERT_TRUE(succeeded(DriverSettingsStore::save(camera->describe(), stored)));
    // The connection itself must still succeed, as reconnect() asserts. A stored format that no
    // longer fits costs only the format: the input is switched all the same and the error names
    // what was refused.
    reconnect();
    EXPECT_EQ(camera->currentInput, 1);
    EXPECT_THAT(lastError(), HasSubstr("was not taken: Fake Camera does not offer 720x480 YUYV"));
}

TEST_F(DialogTest, SourceDefaultsButtonResetsTheControls)
{
    // Moves brightness away from its default first, so the button has something to undo: 30 must
    // become 0.
    ASSERT_TRUE(camera->setControl(FakeFrameDriver::BrightnessId, 30));
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        request.dialog->findChild<QPushButton*>("defaults")->click();
        return vcl::mrOk;
    });
    ASSERT_NE(send(msg::DlgVideoSource), 0);
    EXPECT_EQ(camera->pictureControls[0].value, 0);
    // This control's default is 1, so a reset that just wrote 0 everywhere would fail here.
    EXPECT_EQ(camera->pictureControls[2].value, 1);
}

TEST_F(DialogTest, CompressionOffersTheEncodersWithMotionJpegAt85First)
{
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        auto* encoders = request.dialog->findChild<QComboBox*>("encoder");
        const std::vector<EncoderKind> available = FrameEncoder::available();
        // Compared with what the encoder factory reports instead of a fixed number, so the test
        // holds whatever set of encoders is available.
        EXPECT_EQ(encoders->count(), static_cast<int>(available.size()));
        EXPECT_EQ(encoders->currentData().toInt(), static_cast<int>(EncoderKind::MotionJpeg));
        EXPECT_EQ(encoders->currentText().toStdString(), "Motion JPEG");
        EXPECT_EQ(request.dialog->findChild<QSlider*>("quality")->value(), 85);
        EXPECT_GE(encoders->findData(static_cast<int>(EncoderKind::Uncompressed)), 0);
        // Quality only where the encoder takes one.
        encoders->setCurrentIndex(encoders->findData(static_cast<int>(EncoderKind::Uncompressed)));
        // The slider must follow the encoder at once, while the dialog is still open, not only
        // when it is next shown.
        EXPECT_FALSE(request.dialog->findChild<QSlider*>("quality")->isEnabled());
        return vcl::mrCancel;
    });
    EXPECT_EQ(send(msg::DlgVideoCompression), 0);
}

TEST_F(DialogTest, CompressionConfirmedIsRememberedCancelledIsNot)
{
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        // Set through the spin box here and read from the slider in the third dialog, so the two
        // must stand for one value.
        request.dialog->findChild<QSpinBox*>("qualityValue")->setValue(60);
        return vcl::mrOk;
    });
    ASSERT_NE(send(msg::DlgVideoCompression), 0);
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        auto* encoders = request.dialog->findChild<QComboBox*>("encoder");
        encoders->setCurrentIndex(encoders->findData(static_cast<int>(EncoderKind::Uncompressed)));
        return vcl::mrCancel;
    });
    EXPECT_EQ(send(msg::DlgVideoCompression), 0);
    // Makes the third dialog show what was stored. The confirmed quality of 60 must be there,
    // while the encoder from the cancelled dialog must not.
    reconnect();
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        EXPECT_EQ(request.dialog->findChild<QComboBox*>("encoder")->currentData().toInt(),
                  static_cast<int>(EncoderKind::MotionJpeg));
        EXPECT_EQ(request.dialog->findChild<QSlider*>("quality")->value(), 60);
        return vcl::mrCancel;
    });
    send(msg::DlgVideoCompression);
    // The checks above sit inside the answers and would be skipped without a word if a dialog
    // never opened; the count makes sure that all three did.
    ASSERT_EQ(dialogs.shown().size(), 3u);
}

TEST_F(DialogTest, PlaybackRateIsAsCapturedUntilChosenAndThenRemembered)
{
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        auto* rate = request.dialog->findChild<QSpinBox*>("playbackRate");
        // Zero is the value for no chosen rate, and the box shows it as words instead of a number.
        EXPECT_EQ(rate->value(), 0);
        EXPECT_EQ(rate->text().toStdString(), "as captured");
        rate->setValue(25);
        EXPECT_EQ(rate->text().toStdString(), "25 frames per second");
        return vcl::mrOk;
    });
    ASSERT_NE(send(msg::DlgVideoCompression), 0);
    // 25 is 0x19; the file holds numbers as eight hexadecimal digits.
    EXPECT_THAT(testing_support::readFile(places.registryFile()),
                HasSubstr("\"PlaybackRate\"=dword:00000019"));
    reconnect();
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        EXPECT_EQ(request.dialog->findChild<QSpinBox*>("playbackRate")->value(), 25);
        return vcl::mrCancel;
    });
    send(msg::DlgVideoCompression);
    // Guards the check inside the second answer, which would not run if the dialog failed to open.
    ASSERT_EQ(dialogs.shown().size(), 2u);
}

TEST_F(DialogTest, SettingsGoUnderTheServicesOwnKeyPerDriver)
{
    // Nothing is changed in the dialog, yet confirming stores the defaults: Motion JPEG and
    // quality 85, which is 0x55. The driver's name is the last part of the key, so each driver
    // name has its own settings.
    dialogs.answer(vcl::mrOk);
    ASSERT_NE(send(msg::DlgVideoCompression), 0);
    const std::string registry = testing_support::readFile(places.registryFile());
    EXPECT_THAT(registry,
                HasSubstr("[HKEY_CURRENT_USER\\Software\\lapsecam capture service\\Fake Camera]"));
    EXPECT_THAT(registry, HasSubstr("\"Encoder\"=\"MotionJpeg\""));
    EXPECT_THAT(registry, HasSubstr("\"Quality\"=dword:00000055"));
}

TEST_F(DialogTest, OneConfirmedDialogIsOneRewriteOfTheSettingsFile)
{
    win::RegistryHive& hive = win::RegistryHive::currentUser();
    for (int round = 0; round < 2; ++round) { // the driver's key new, then there
        SCOPED_TRACE(round);
        // Only the difference counts, since connecting or an earlier round may already have
        // rewritten the file. A dialog's values must go out together: one rewrite for each value
        // would raise the counter by more than 1.
        const std::size_t before = hive.rewrites();
        dialogs.answer(vcl::mrOk);
        ASSERT_NE(send(msg::DlgVideoSource), 0);
        EXPECT_EQ(hive.rewrites(), before + 1);
    }
}

// Another program (a text editor) rewrites the settings file with one value changed.
void editSettingsFile(const std::string& file, const std::string& line, const std::string& with)
{
    std::string text = testing_support::readFile(file);
    // Without this check a changed spelling of the line would leave the file as it was, and the
    // test would pass or fail for the wrong reason.
    const auto at = text.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    text.replace(at, line.size(), with);
    // Written beside the original and then renamed over it, so the settings file is replaced in
    // one step and is never seen half written.
    const std::string temporary = file + ".edit";
    {
        // The inner scope closes the stream, which flushes the text to the file before the rename.
        std::ofstream out(temporary, std::ios::binary);
        out << text;
    }
    ASSERT_EQ(std::rename(temporary.c_str(), file.c_str()), 0);
}

TEST_F(DialogTest, ADialogsSaveLeavesWhatAnotherProgramChangedInTheFileSinceItWasRead)
{
    dialogs.answer(vcl::mrOk);
    ASSERT_NE(send(msg::DlgVideoCompression), 0); // every value of the driver stored
    // From here on the service has read a quality of 85 (0x55). The edit that follows puts 50
    // (0x32) in the file without the service being told.
    reconnect();
    const std::string file = places.registryFile();
    editSettingsFile(file, "\"Quality\"=dword:00000055", "\"Quality\"=dword:00000032");
    testing_support::EventLogCapture log;
    // The source dialog changes the stamp and not the quality. Its save must therefore write the
    // stamp and leave the 50 alone, although the service last read 85.
    for (int round = 0; round < 2; ++round) { // and again at the next save
        SCOPED_TRACE(round);
        dialogs.answerWith([](const vcl::ModalRequest& request) {
            request.dialog->findChild<QCheckBox*>("stamp")->setChecked(false);
            return vcl::mrOk;
        });
        ASSERT_NE(send(msg::DlgVideoSource), 0);
        const std::string text = testing_support::readFile(file);
        EXPECT_THAT(text, HasSubstr("\"Quality\"=dword:00000032"));
        EXPECT_THAT(text, HasSubstr("\"Stamp\"=dword:00000000"));
    }
    // One line for each of the two saves: the service does not reconnect between them, so the
    // second meets the same difference again and must keep the file's value once more.
    const auto lines = log.containing("changed by another program");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("Settings of \"Fake Camera\" in " + file));
    EXPECT_THAT(lines[0], HasSubstr("kept Quality as the file has them"));
    // Only now are the settings read again, and the dialog must show the other program's 50.
    reconnect();
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        EXPECT_EQ(request.dialog->findChild<QSlider*>("quality")->value(), 50);
        return vcl::mrCancel;
    });
    send(msg::DlgVideoCompression);
}

TEST_F(DialogTest, DriverNameWithABackslashStaysOneKey)
{
    // A backslash separates keys in a registry path, so the name USB\Cam (the literal's two
    // backslashes are one character) would become a key Cam inside a key USB. A slash has no such
    // meaning there.
    EXPECT_EQ(DriverSettingsStore::keyOf({"USB\\Cam", "1"}), "USB/Cam");
}

TEST_F(DialogTest, UnwritableRegistryReportsTheReasonAndKeepsTheChoice)
{
    // A file where the registry's folder should be: nothing can be written, root or not.
    places.root().write("config/lapsecam", "not a folder");
    dialogs.answerWith([](const vcl::ModalRequest& request) {
        auto* encoders = request.dialog->findChild<QComboBox*>("encoder");
        encoders->setCurrentIndex(encoders->findData(static_cast<int>(EncoderKind::Uncompressed)));
        return vcl::mrOk;
    });
    // The choice counts as confirmed even though it could not be stored: the message returns
    // nonzero, and the failed save is seen only in the error text.
    EXPECT_NE(send(msg::DlgVideoCompression), 0);
    EXPECT_THAT(lastError(), HasSubstr("Cannot save the settings of \"Fake Camera\""));
}

// Built on DialogTestBase because the ScriptedDialogs member of DialogTest would answer in the
// dialog's place.
TEST_F(DialogTestBase, WithoutAnAnswererTheRealDialogRuns)
{
    // The dialog runs its own loop; the user confirms it there.
    QTimer::singleShot(0, [] {
        // The timer is set before the message is sent, because the send does not return until the
        // dialog is closed; the dialog's own loop then fires it.
        if (QWidget* modal = QApplication::activeModalWidget())
            qobject_cast<QDialog*>(modal)->accept();
    });
    EXPECT_NE(send(msg::DlgVideoCompression), 0);
}

} // namespace
} // namespace avicap
