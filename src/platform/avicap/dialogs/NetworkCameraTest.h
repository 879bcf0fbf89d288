// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The network camera dialog's "Test": connects to the camera on a thread of its own, so that the
// dialog goes on answering, and hands the stream's size and codec, or why there is none, back to
// the GUI thread. It can be cancelled; going away cancels it.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/network/NetworkCamera.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace avicap {

class NetworkCameraTest : public QObject
{
public:
    static constexpr std::chrono::seconds Timeout{10};
    // How long a cancel waits for the probe to end before it is left to end by itself: a name
    // lookup is not cancelled, and the dialog must go on answering meanwhile.
    static constexpr std::chrono::milliseconds CancelWait{100};

    using Done = std::function<void(const Expected<NetworkCameraProbe>&)>;
    explicit NetworkCameraTest(Done done, QObject* parent = nullptr);
    ~NetworkCameraTest() override;
    NetworkCameraTest(const NetworkCameraTest&) = delete;
    NetworkCameraTest& operator=(const NetworkCameraTest&) = delete;

    // Tests the camera; a test still running is cancelled first. done is called on the GUI
    // thread once, unless the test is cancelled before it ends.
    void start(const NetworkCamera& camera);
    void cancel();
    bool running() const { return m_thread.joinable() && !m_state->finished; }

private:
    struct State
    {
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        std::mutex lock;
        std::condition_variable ended;
    };
    void finish(const std::shared_ptr<State>& state, const Expected<NetworkCameraProbe>& result);
    void stop();

    Done m_done;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};

// The text shown for a test's result: "640 × 480, Motion JPEG", or the reason it failed, with
// the camera's password, should the reason hold it, made "***".
std::string networkCameraTestText(const NetworkCamera& camera,
                                  const Expected<NetworkCameraProbe>& result);

} // namespace avicap
