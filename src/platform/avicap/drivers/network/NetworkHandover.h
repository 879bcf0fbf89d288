// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a camera's worker thread and its driver share: the newest picture and when it came, what
// the stream is, why the camera is lost, the recording's interval, and the way back to the GUI
// thread. Held by both, so that a worker still finishing after the driver let go of it finds
// it in place.

#include "platform/avicap/base/Frame.h"
#include "platform/avicap/drivers/network/NetworkCamera.h"
#include "platform/avicap/drivers/network/NetworkInterrupt.h"
#include "platform/avicap/picture/LibavHandles.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace avicap {

struct NetworkHandover
{
    NetworkInterrupt interrupt;

    std::mutex lock;              // guards everything below
    std::condition_variable wake; // a stop ends the worker's wait between tries
    bool finished = false;        // the worker's last step

    std::shared_ptr<const Frame> jpeg; // the newest picture: a JPEG as it came,
    AvFramePtr decoded;                // or decoded
    std::uint64_t sequence = 0;
    std::chrono::steady_clock::time_point arrived{};
    NetworkCameraProbe stream; // what the stream is, once it said so
    std::string lost;          // why there is no picture now; empty while pictures come

    // The GUI thread's receiver of the worker's news, while the driver is connected.
    QObject* receiver = nullptr;
    std::function<void()> onFrame;  // run on the GUI thread
    std::function<void()> onStatus; // run on the GUI thread
    bool framePosted = false;

    std::atomic<int> intervalMs{0}; // the recording's, 0 while none runs

    // Called under lock.
    void postFrame();
    void postStatus();
};

} // namespace avicap
