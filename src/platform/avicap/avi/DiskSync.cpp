// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/avi/DiskSync.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace avicap {

namespace {

// Asks the system to bring a descriptor's data to the disk, or hands the call to the replacement
// held here. It is atomic because the thread that syncs need not be the one that sets it.
std::atomic<SyncFunction> testSync{nullptr};

} // namespace

Result syncToDisk(int fd, SyncKind kind, const std::string& what)
{
    const SyncFunction fn = testSync.load();
    const int synced = fn != nullptr            ? fn(fd, kind)
                       : kind == SyncKind::Data ? ::fdatasync(fd)
                                                : ::fsync(fd);
    if (synced != 0)
        return errnoFailure(what, errno);
    return Result::success();
}

void setSyncFunctionForTests(SyncFunction fn)
{
    testSync.store(fn);
}

} // namespace avicap
