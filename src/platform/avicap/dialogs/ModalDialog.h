// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Runs one of the service's dialogs modally through the dialog seam, so that tests answer it.

class QDialog;

namespace avicap {

// True when the dialog was confirmed (OK), false when it was cancelled or closed.
bool runModalDialog(QDialog& dialog);

} // namespace avicap
