// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/DiskSync.h"

#include <unistd.h>

#include <atomic>

namespace avicap {

namespace {

// Sends each disk sync to a replacement function held in one atomic pointer or, while that is
// null, to the system call.
std::atomic<SyncFunction> testSync{nullptr};

} // namespace

int syncToDisk(int fd, SyncKind kind)
{
    if (const SyncFunction fn = testSync.load())
        return fn(fd, kind);
    return kind == SyncKind::Data ? ::fdatasync(fd) : ::fsync(fd);
}

void setSyncFunctionForTests(SyncFunction fn)
{
    testSync.store(fn);
}

} // namespace avicap
