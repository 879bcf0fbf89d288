// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's event log: one line per event worth knowing on stderr (the journal under
// systemd), through Qt's logging categories. Never written once per frame.

#include <QLoggingCategory>

// Runs started and stopped, files opened, resumed, rolled over and deleted, failures that keep
// frames from the file and their end.
Q_DECLARE_LOGGING_CATEGORY(lcRecording)
// Cameras lost and back, drivers that cannot be opened.
Q_DECLARE_LOGGING_CATEGORY(lcCamera)
// The settings file and CAPTURE.INI: unreadable, kept aside, not a regular file.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

namespace win {

// Lines as "2026-12-23 10:00:01 lapsecam.recording: text"; QT_MESSAGE_PATTERN still wins.
void installEventLogFormat();

} // namespace win
