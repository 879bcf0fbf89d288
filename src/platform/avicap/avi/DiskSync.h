// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// fdatasync of a recording and fsync of its folder, through one place so that tests can see on
// which thread and when the disk is asked, and make it fail.

#include "platform/avicap/base/Result.h"

#include <string>

namespace avicap {

enum class SyncKind { Data, Folder };

// fdatasync (Data) or fsync (Folder) of fd; a failure reads "<what>: <errno text>", its errno kept.
Result syncToDisk(int fd, SyncKind kind, const std::string& what);

// Tests only: every sync goes to fn instead (nullptr: the system's again), which answers as the
// system call does (0, or -1 with errno set). Set it while no sync runs (after
// win::IoWorker::instance().drain()).
using SyncFunction = int (*)(int fd, SyncKind kind);
void setSyncFunctionForTests(SyncFunction fn);

} // namespace avicap
