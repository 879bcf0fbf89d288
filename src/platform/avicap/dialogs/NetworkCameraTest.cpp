// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/dialogs/NetworkCameraTest.h"

#include "platform/avicap/picture/SecretText.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace avicap {

namespace {

// The probes left to end by themselves: the program's end waits for them a little, as they may
// be inside FFmpeg or the log, whose statics go at exit.
class RunningProbes
{
public:
    // Created by the first test and destroyed at program exit, which is when the destructor's wait
    // takes place.
    static RunningProbes& instance()
    {
        static RunningProbes probes;
        return probes;
    }
    void add(int change)
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_count += change;
        m_changed.notify_all();
    }
    ~RunningProbes()
    {
        // Returns at once when no probe is left; after 500 ms the exit goes on even if one still
        // runs.
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait_for(guard, std::chrono::milliseconds(500), [this] { return m_count == 0; });
    }
    RunningProbes(const RunningProbes&) = delete;
    RunningProbes& operator=(const RunningProbes&) = delete;

private:
    RunningProbes() = default;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count = 0;
};

} // namespace

NetworkCameraTest::NetworkCameraTest(Done done, QObject* parent)
    : QObject(parent), m_done(std::move(done))
{
}

// A std::thread destroyed while joinable ends the program, so stop() must join or detach it first.
NetworkCameraTest::~NetworkCameraTest()
{
    stop();
}

// Each test gets a State of its own. A detached probe therefore keeps its own cancel flag set,
// whatever later tests do.
void NetworkCameraTest::start(const NetworkCamera& camera)
{
    stop();
    auto state = std::make_shared<State>();
    m_state = state;
    // The thread may outlive this object, so it holds a QPointer and looks at it only on the GUI
    // thread.
    QPointer<NetworkCameraTest> self(this);
    RunningProbes::instance().add(1);
    m_thread = std::thread([self, state, camera] {
        Expected<NetworkCameraProbe> result =
            probeNetworkCamera(camera, std::chrono::milliseconds(Timeout), state->cancel);
        {
            // Set under the lock so that stop() cannot miss the notification between checking the
            // flag and going to sleep.
            const std::lock_guard<std::mutex> guard(state->lock);
            state->finished = true;
        }
        state->ended.notify_all();
        // Queued onto the GUI thread; a test cancelled or gone meanwhile hears nothing.
        if (QCoreApplication* application = QCoreApplication::instance();
            application != nullptr && !state->cancel)
            QMetaObject::invokeMethod(
                application,
                [self, state, result = std::move(result)] {
                    // Checked again because a cancel may have come after the call was queued.
                    if (self && !state->cancel)
                        self->finish(state, result);
                },
                Qt::QueuedConnection);
        RunningProbes::instance().add(-1);
    });
}

// A state other than m_state belongs to an earlier test and is dropped. The thread is joined
// before m_done runs, so the callback may start another test; the join is short, as the probe has
// already ended.
void NetworkCameraTest::finish(const std::shared_ptr<State>& state,
                               const Expected<NetworkCameraProbe>& result)
{
    if (state != m_state)
        return;
    if (m_thread.joinable())
        m_thread.join();
    if (m_done)
        m_done(result);
}

void NetworkCameraTest::cancel()
{
    stop();
}

// The flag goes up first, so the probe can stop early and its result is not delivered. m_state
// exists from construction, so this also works before the first start().
void NetworkCameraTest::stop()
{
    m_state->cancel = true;
    if (!m_thread.joinable())
        return;
    std::unique_lock<std::mutex> guard(m_state->lock);
    const bool ended =
        m_state->ended.wait_for(guard, CancelWait, [this] { return m_state->finished.load(); });
    guard.unlock();
    if (ended)
        m_thread.join();
    else
        m_thread.detach(); // it holds what it needs, and tells nobody
}

std::string networkCameraTestText(const NetworkCamera& camera,
                                  const Expected<NetworkCameraProbe>& result)
{
    if (result) {
        std::string text = std::to_string(result->width) + " × " + std::to_string(result->height);
        if (!result->codec.empty())
            text += ", " + result->codec;
        return text;
    }
    const std::string reason = withoutSecrets(result.error(), {camera.password});
    return "Failed: " + reason;
}

} // namespace avicap
