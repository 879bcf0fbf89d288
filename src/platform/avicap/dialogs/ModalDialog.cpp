// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/dialogs/ModalDialog.h"

#include "platform/vcl/Dialogs.h"

#include <QDialog>

namespace avicap {

// Hands the dialog to vcl::ModalSeam together with a callback that executes it and turns Qt's
// result into mrOk or mrCancel. Whatever comes back from the seam, only mrOk counts as confirmed.
bool runModalDialog(QDialog& dialog)
{
    vcl::ModalRequest request;
    request.kind = vcl::ModalRequest::Kind::Dialog;
    request.title = dialog.windowTitle().toStdString();
    request.dialog = &dialog;
    request.dialogName = dialog.objectName().toStdString();
    request.defaultResult = vcl::mrOk;
    request.escapeResult = vcl::mrCancel;
    const int result = vcl::ModalSeam::run(request, [&dialog] {
        return dialog.exec() == QDialog::Accepted ? vcl::mrOk : vcl::mrCancel;
    });
    return result == vcl::mrOk;
}

} // namespace avicap
