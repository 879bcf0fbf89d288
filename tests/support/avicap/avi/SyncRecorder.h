// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Tests of the writer's syncs: every fdatasync and folder fsync it asks for, with the thread and
// the file's size at that moment; syncs of data can be made to fail. And a gate that holds the
// I/O worker as a stuck disk would.

#include "platform/avicap/avi/DiskSync.h"

#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct SyncSeen
{
    ino_t inode = 0;
    avicap::SyncKind kind = avicap::SyncKind::Data;
    std::thread::id thread;
    off_t size = 0; // of the file when it was synced
};

class SyncRecorder
{
public:
    SyncRecorder();  // drains the worker first
    ~SyncRecorder(); // drains it again
    SyncRecorder(const SyncRecorder&) = delete;
    SyncRecorder& operator=(const SyncRecorder&) = delete;

    std::vector<SyncSeen> seen();
    void clear();
    void failDataSyncs(bool fail = true, int error = EIO)
    {
        m_failError = error;
        m_fail = fail;
    }

    // The syncs of the file or folder at path, of kind.
    std::vector<SyncSeen> of(const std::string& path, avicap::SyncKind kind);
    bool anyOn(std::thread::id thread);

private:
    static int sync(int fd, avicap::SyncKind kind);

    std::mutex m_mutex;
    std::vector<SyncSeen> m_seen;
    std::atomic<bool> m_fail{false};
    std::atomic<int> m_failError{EIO};
};

// Holds the I/O worker from when it is made (it waits for the jobs handed in before it) until
// release() or its end.
class WorkerGate
{
public:
    WorkerGate();
    ~WorkerGate() { release(); }
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;
    void release();

private:
    // Shared with the worker's job, which may still be waking up when the gate is gone.
    struct State
    {
        std::mutex mutex;
        std::condition_variable open;
        bool begun = false; // the worker is inside the gate's job
        bool released = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace testing_support
