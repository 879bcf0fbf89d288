// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's one thread for the disk: the capture service's syncs and long file jobs, and the
// rotation's deletions behind them, run here in the order they were handed in, so the GUI thread
// never waits on the disk. A job hands its result back to the GUI thread by posting a function,
// which runs there as an event.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace win {

class IoWorker
{
public:
    using Job = std::function<void()>;

    static IoWorker& instance();

    IoWorker();
    ~IoWorker(); // runs the jobs still queued, then ends the thread
    IoWorker(const IoWorker&) = delete;
    IoWorker& operator=(const IoWorker&) = delete;

    void run(Job job);

    // From a job: has done run on the GUI thread, as an event.
    void post(Job done);
    // The same, but only the event loop runs it, never drain(): for what must not run inside a
    // caller that waits for its jobs (a box in the middle of Start).
    void postToEventLoop(Job done);

    // Waits until every job handed in is done, then runs what they posted. For tests, and for the
    // rare caller that must have a job's result before it goes on.
    void drain();

    // Jobs handed in and not yet begun.
    std::size_t queued();

private:
    void loop();

    std::unique_ptr<QObject> m_receiver; // lives on the GUI thread, takes the posted functions
    std::unique_ptr<QObject> m_eventLoopReceiver; // the same for postToEventLoop
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace win
