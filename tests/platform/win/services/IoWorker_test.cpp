// SPDX-License-Identifier: GPL-2.0-or-later
// The I/O worker: jobs run in order on a thread of their own, and what they
// post runs on the GUI thread.
#include "platform/win/services/IoWorker.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using win::IoWorker;

// Uses the test's own thread as the GUI thread. run() queues a job for the worker, a job sends its
// result back with post(), and drain() runs those results on the calling thread until neither side
// has anything left. The tests read plain variables after drain() without a lock, since the worker
// is then done with them. What goes through postToEventLoop() is left for processEvents().
TEST(IoWorker, JobsRunInOrderOffTheGuiThreadAndTheirResultsComeBackOnIt)
{
    IoWorker worker;
    const auto gui = std::this_thread::get_id();
    std::vector<int> order;
    std::vector<std::thread::id> jobThreads;
    std::vector<std::thread::id> resultThreads;
    for (int i = 0; i < 3; ++i)
        worker.run([&, i] {
            order.push_back(i);
            jobThreads.push_back(std::this_thread::get_id());
            worker.post([&] { resultThreads.push_back(std::this_thread::get_id()); });
        });
    // The vectors are declared after worker and so are destroyed before it; no job may be left to
    // touch them.
    worker.drain();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(jobThreads.size(), 3u);
    for (const auto id : jobThreads)
        EXPECT_NE(id, gui);
    ASSERT_EQ(resultThreads.size(), 3u);
    for (const auto id : resultThreads)
        EXPECT_EQ(id, gui);
}

TEST(IoWorker, DrainAlsoWaitsForJobsThatResultsHandIn)
{
    IoWorker worker;
    bool second = false;
    // The second job is queued only when the first one's result runs, inside drain() itself.
    worker.run([&] { worker.post([&] { worker.run([&] { second = true; }); }); });
    worker.drain();
    EXPECT_TRUE(second);
    EXPECT_EQ(worker.queued(), 0u);
}

TEST(IoWorker, DrainWaitsForAHandedInJobTheWorkerHasBegunAndDeliversWhatItPosts)
{
    IoWorker worker;
    std::atomic<bool> begun = false;
    bool delivered = false;
    worker.run([&] {
        worker.post([&] {
            worker.run([&] {
                begun = true;
                // Keeps the job running while drain() finds the queue empty, so that returning on
                // an empty queue alone would miss the result posted afterwards.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                worker.post([&] { delivered = true; });
            });
            // The worker has taken the job up before drain looks at the queue again.
            while (!begun)
                std::this_thread::yield();
        });
    });
    worker.drain();
    EXPECT_TRUE(delivered);
}

TEST(IoWorker, WhatIsPostedToTheEventLoopWaitsForItAndNotForDrain)
{
    IoWorker worker;
    std::thread::id shownOn;
    worker.run([&] { worker.postToEventLoop([&] { shownOn = std::this_thread::get_id(); }); });
    worker.drain();
    // A default id belongs to no thread: the call has not run yet.
    EXPECT_EQ(shownOn, std::thread::id());
    QCoreApplication::processEvents();
    EXPECT_EQ(shownOn, std::this_thread::get_id());
}

TEST(IoWorker, EndingTheWorkerRunsTheJobsStillQueued)
{
    // Declared outside the block, as the jobs still write to it while the worker is being
    // destroyed.
    int done = 0;
    {
        IoWorker worker;
        for (int i = 0; i < 5; ++i)
            worker.run([&] { ++done; });
    }
    EXPECT_EQ(done, 5);
}
