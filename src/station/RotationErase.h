// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The rotation's deletion of its oldest file, on the I/O worker behind the sync of the file Stop
// has just completed: a power cut never leaves the old file gone and the new one not on the
// disk, and Start never waits on the disk.

#include <string>

class QObject;

// Deletes oldest; keep is the number of files the rotation keeps, for the log. A file that will
// not go is shown in the application's error box by the event loop of window, once Start is
// over, so that no box holds up an unattended roll-over. One that is gone counts as deleted.
void EraseRotatedFile(const std::string& oldest, double keep, QObject* window);
