// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's event log: one line per event worth knowing on stderr (the journal under
// systemd), through Qt's logging categories. Never written once per frame. Warnings are events
// that need a look; criticals are failures that keep frames from the file.

#include <QLoggingCategory>

// Runs started and stopped, files opened, resumed, rolled over and deleted, failures that keep
// frames from the file and their end.
Q_DECLARE_LOGGING_CATEGORY(lcRecording)
// Cameras lost and back, drivers that cannot be opened.
Q_DECLARE_LOGGING_CATEGORY(lcCamera)
// The settings file and CAPTURE.INI: unreadable, kept aside, not a regular file.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

namespace win {

// Lines as "2026-12-23 10:00:01 CET lapsecam.recording: text". When stderr is the journal, as
// "<4>lapsecam.recording: text": the syslog priority first (journald reads it off the line) and
// no time stamp, which the journal keeps itself. QT_MESSAGE_PATTERN still wins. Qt's own
// warnings that say nothing to a user are dropped. With an instance name (InstanceName.h: a
// profile's, which holds no '%', '{' or '}'), each line names it before the category:
// "... CET [garage] lapsecam.recording: text", so that the lines of several copies in one log
// tell them apart.
void installEventLogFormat();

// Whether fd is the stream that systemd connected to the journal: JOURNAL_STREAM names its
// device and inode ("device:inode"), so a program whose stderr was redirected elsewhere since
// (a shell started by the unit, say) is not taken for the journal.
bool IsJournalStream(const QByteArray& journalStream, int fd);

// Qt warnings that come at every start and tell a user nothing.
bool IsQtNoise(const QString& message);

} // namespace win
