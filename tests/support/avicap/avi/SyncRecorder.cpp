// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/avicap/avi/SyncRecorder.h"

#include "platform/win/services/IoWorker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace testing_support {

using avicap::SyncKind;
using win::IoWorker;

namespace {

// The sync hook is a plain function without a context, so it finds its recorder here. That allows
// one recorder at a time.
SyncRecorder* active = nullptr;

} // namespace

// Draining first keeps syncs of earlier jobs out of the record. active is set before the hook goes
// in, as sync() uses it without a check.
SyncRecorder::SyncRecorder()
{
    IoWorker::instance().drain();
    active = this;
    avicap::setSyncFunctionForTests(&SyncRecorder::sync);
}

// The reverse order: jobs still queued end under the recorder, then the hook goes, and active
// last.
SyncRecorder::~SyncRecorder()
{
    IoWorker::instance().drain();
    avicap::setSyncFunctionForTests(nullptr);
    active = nullptr;
}

std::vector<SyncSeen> SyncRecorder::seen()
{
    const std::lock_guard lock(m_mutex);
    return m_seen;
}

void SyncRecorder::clear()
{
    const std::lock_guard lock(m_mutex);
    m_seen.clear();
}

// Compares inodes, not names, so syncs made before a file was renamed are found under its new
// name. A path that does not exist gives an empty list.
std::vector<SyncSeen> SyncRecorder::of(const std::string& path, SyncKind kind)
{
    struct stat info
    {
    };
    std::vector<SyncSeen> found;
    if (::stat(path.c_str(), &info) != 0)
        return found;
    for (const SyncSeen& s : seen())
        if (s.inode == info.st_ino && s.kind == kind)
            found.push_back(s);
    return found;
}

bool SyncRecorder::anyOn(std::thread::id thread)
{
    for (const SyncSeen& s : seen())
        if (s.thread == thread)
            return true;
    return false;
}

int SyncRecorder::sync(int fd, SyncKind kind)
{
    struct stat info
    {
    };
    (void)::fstat(fd, &info);
    {
        // Held for the entry alone, so a slow sync does not block seen() or clear().
        const std::lock_guard lock(active->m_mutex);
        active->m_seen.push_back({info.st_ino, kind, std::this_thread::get_id(), info.st_size});
    }
    // The sync is already recorded, so a failed one is seen as well. Folder syncs go through even
    // while data syncs fail.
    if (kind == SyncKind::Data && active->m_fail) {
        errno = active->m_failError;
        return -1;
    }
    return kind == SyncKind::Data ? ::fdatasync(fd) : ::fsync(fd);
}

WorkerGate::WorkerGate()
{
    IoWorker::instance().run([state = m_state] {
        std::unique_lock lock(state->mutex);
        state->begun = true;
        state->open.notify_all();
        // The predicate covers a release() that comes before this wait.
        state->open.wait(lock, [&state] { return state->released; });
    });
    // Until the worker has taken the gate's job, that job would count among the queued ones.
    std::unique_lock lock(m_state->mutex);
    m_state->open.wait(lock, [this] { return m_state->begun; });
}

void WorkerGate::release()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->released = true;
    }
    m_state->open.notify_all();
}

} // namespace testing_support
