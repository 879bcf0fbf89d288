// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/services/IoWorker.h"

#include "platform/win/services/EventLog.h"

#include <QCoreApplication>
#include <QObject>

#include <pthread.h>

#include <new>

namespace win {

IoWorker& IoWorker::instance()
{
    static IoWorker worker;
    // A child made by fork has no worker thread: it gets one of its own, and none of the parent's
    // jobs, which the parent does.
    static const bool forkSafe = [] {
        ::pthread_atfork([] { worker.m_mutex.lock(); }, [] { worker.m_mutex.unlock(); },
                         [] {
                             worker.m_jobs.clear();
                             worker.m_busy = false;
                             worker.m_mutex.unlock();
                             // The parent's thread was waiting on them: their copies count a
                             // waiter that never wakes here, and a signal would wait for it.
                             new (&worker.m_wake) std::condition_variable();
                             new (&worker.m_idle) std::condition_variable();
                             // The parent's thread handle means nothing here; it is let go.
                             new (&worker.m_thread) std::thread([] { worker.loop(); });
                         });
        return true;
    }();
    (void)forkSafe;
    return worker;
}

IoWorker::IoWorker()
    : m_receiver(std::make_unique<QObject>()), m_eventLoopReceiver(std::make_unique<QObject>()),
      m_thread([this] { loop(); })
{
    // The jobs run at exit log their failures: the category is made first, so it goes last.
    (void)lcRecording();
}

IoWorker::~IoWorker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void IoWorker::run(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void IoWorker::post(Job done)
{
    QMetaObject::invokeMethod(m_receiver.get(), std::move(done), Qt::QueuedConnection);
}

void IoWorker::postToEventLoop(Job done)
{
    QMetaObject::invokeMethod(m_eventLoopReceiver.get(), std::move(done), Qt::QueuedConnection);
}

void IoWorker::drain()
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
        }
        QCoreApplication::sendPostedEvents(m_receiver.get(), QEvent::MetaCall);
        // What ran may have handed in more, which the worker may have taken up already.
        const std::lock_guard lock(m_mutex);
        if (m_jobs.empty() && !m_busy)
            return;
    }
}

std::size_t IoWorker::queued()
{
    const std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

void IoWorker::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty() && !m_busy)
            return; // stopping, and every job is done
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        m_busy = false;
        if (m_jobs.empty() && !m_busy)
            m_idle.notify_all();
    }
}

} // namespace win
