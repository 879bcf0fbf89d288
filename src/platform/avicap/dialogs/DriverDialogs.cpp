// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/dialogs/DriverDialogs.h"

#include "platform/avicap/dialogs/CompressionDialog.h"
#include "platform/avicap/dialogs/FormatDialog.h"
#include "platform/avicap/dialogs/ModalDialog.h"
#include "platform/avicap/dialogs/SourceDialog.h"

#include <QPointer>

namespace avicap {

// Runs each driver dialog in the same steps: create it, run it modally, copy out what was chosen,
// delete it. The modal run handles events, so the parent may be destroyed meanwhile and take the
// dialog with it; the QPointer then turns null and has to be checked before the dialog is touched
// again.
std::optional<VideoFormat> DriverDialogs::chooseFormat(std::shared_ptr<CaptureDriver> driver,
                                                       QWidget* parent)
{
    QPointer<FormatDialog> dialog = new FormatDialog(driver->formats(), driver->format(), parent);
    const bool confirmed = runModalDialog(*dialog);
    // The driver's own format only fills the variable when the dialog is gone.
    const VideoFormat chosen = dialog ? dialog->chosenFormat() : driver->format();
    if (dialog)
        dialog->deleteLater();
    if (!confirmed)
        return std::nullopt;
    return chosen;
}

std::optional<DriverDialogs::Source>
DriverDialogs::chooseSource(std::shared_ptr<CaptureDriver> driver, bool stamp, QWidget* parent)
{
    QPointer<SourceDialog> dialog = new SourceDialog(*driver, stamp, parent);
    const bool confirmed = runModalDialog(*dialog);
    if (!dialog)
        return std::nullopt;
    // The dialog has already applied its changes to the live driver, so a cancel has to undo them
    // while the dialog still exists.
    if (!confirmed)
        dialog->revert();
    Source chosen;
    chosen.stamp = dialog->stamp();
    chosen.controls = dialog->changedControls();
    // Left empty when the input is unchanged, so a caller can tell this apart from choosing input
    // 0.
    if (dialog->inputChanged())
        chosen.input = dialog->input();
    dialog->deleteLater();
    if (!confirmed)
        return std::nullopt;
    return chosen;
}

std::optional<DriverDialogs::Compression>
DriverDialogs::chooseCompression(const DriverSettings& settings, QWidget* parent)
{
    QPointer<CompressionDialog> dialog = new CompressionDialog(
        FrameEncoder::available(), settings.compression, settings.playbackRate, parent);
    const bool confirmed = runModalDialog(*dialog);
    if (!dialog)
        return std::nullopt;
    Compression chosen{dialog->choice(), dialog->playbackRate()};
    // The answers are copied out first; the deletion itself waits for the event loop.
    dialog->deleteLater();
    if (!confirmed)
        return std::nullopt;
    return chosen;
}

} // namespace avicap
