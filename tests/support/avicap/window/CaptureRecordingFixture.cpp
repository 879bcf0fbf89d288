// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/avicap/window/CaptureRecordingFixture.h"

#include "platform/vcl/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSize>
#include <QSpinBox>

namespace avicap {

// Drives the capture window through its dialogs and messages as a user would. Each choosing method
// first leaves a scripted answer with dialogs, then sends the message that opens the dialog; the
// answer finds its widget by object name, sets it and returns mrOk. The lambdas copy their
// arguments, so they stay valid after the method returns. A zero result fails the test with the
// last error the window reported.
void CaptureRecordingFixture::chooseFormat(int width, int height, std::uint32_t fourcc)
{
    dialogs.answerWith([=](const vcl::ModalRequest& request) {
        auto* sizes = request.dialog->findChild<QComboBox*>("frameSize");
        // findData gives -1 for a size the dialog does not offer, which leaves the box with no
        // selection.
        sizes->setCurrentIndex(sizes->findData(QSize(width, height)));
        if (fourcc != 0) {
            auto* formats = request.dialog->findChild<QComboBox*>("pixelFormat");
            formats->setCurrentIndex(formats->findData(fourcc));
        }
        return vcl::mrOk;
    });
    ASSERT_NE(send(msg::DlgVideoFormat), 0) << lastError();
}

void CaptureRecordingFixture::chooseEncoder(EncoderKind kind)
{
    dialogs.answerWith([=](const vcl::ModalRequest& request) {
        auto* encoders = request.dialog->findChild<QComboBox*>("encoder");
        encoders->setCurrentIndex(encoders->findData(static_cast<int>(kind)));
        return vcl::mrOk;
    });
    ASSERT_NE(send(msg::DlgVideoCompression), 0) << lastError();
}

// Uses the same dialog as chooseEncoder but touches only the rate.
void CaptureRecordingFixture::choosePlaybackRate(int framesPerSecond)
{
    dialogs.answerWith([=](const vcl::ModalRequest& request) {
        request.dialog->findChild<QSpinBox*>("playbackRate")->setValue(framesPerSecond);
        return vcl::mrOk;
    });
    ASSERT_NE(send(msg::DlgVideoCompression), 0) << lastError();
}

void CaptureRecordingFixture::setStamp(bool on)
{
    dialogs.answerWith([=](const vcl::ModalRequest& request) {
        request.dialog->findChild<QCheckBox*>("stamp")->setChecked(on);
        return vcl::mrOk;
    });
    ASSERT_NE(send(msg::DlgVideoSource), 0) << lastError();
}

LRESULT CaptureRecordingFixture::open(const std::string& path, DWORD microSecPerFrame,
                                      DWORD indexSize)
{
    sendText(msg::FileSetCaptureFile, path);
    // Reads the current setup and changes two fields, so the other capture settings stay as they
    // were. The default period of 500000 microseconds means two frames a second.
    CaptureParmsRecord parms = sequenceSetup();
    parms.dwRequestMicroSecPerFrame = microSecPerFrame;
    parms.dwIndexSize = indexSize;
    setSequenceSetup(parms);
    return send(msg::SingleFrameOpen);
}

} // namespace avicap
