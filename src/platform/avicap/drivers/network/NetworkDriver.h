// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A camera on the network as a capture driver. Its worker thread (NetworkWorker) does all the
// waiting on the network; on the GUI thread every call returns at once: connect starts the
// worker, disconnect stops it (a worker still unwinding a read finishes by itself), and
// newestFrame copies the picture the worker handed over.

#include "platform/avicap/drivers/CaptureDriver.h"
#include "platform/avicap/drivers/network/NetworkCamera.h"
#include "platform/avicap/drivers/network/NetworkHandover.h"
#include "platform/win/Clock.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class QObject;

namespace avicap {

class NetworkDriver final : public CaptureDriver
{
public:
    // How long disconnect waits for the worker to end before leaving it to end by itself.
    static constexpr std::chrono::milliseconds JoinWait{50};
    // A recording's end takes effect this much later, so that a roll-over's end and new start
    // (or a Stop and Start) do not make the decoder switch twice and wait for a key frame.
    static constexpr std::chrono::milliseconds IntervalEndDelay{2000};

    explicit NetworkDriver(NetworkCamera camera);
    ~NetworkDriver() override;
    NetworkDriver(const NetworkDriver&) = delete;
    NetworkDriver& operator=(const NetworkDriver&) = delete;

    DriverDescription describe() const override;
    // The URL without its user and password: a change of password is the same camera.
    std::string cameraKey() const override;

    Result connect() override;
    void disconnect() override;
    bool connected() const override { return m_handover != nullptr; }

    // The source dialog holds the date-and-time stamp, which is the recording's as for any camera.
    DriverCaps capabilities() const override
    {
        DriverCaps caps;
        caps.hasSourceDialog = true;
        return caps;
    }

    // The stream's own size and codec, once it said; before, a format set (a stored one).
    std::vector<VideoFormat> formats() const override;
    VideoFormat format() const override;
    Result setFormat(const VideoFormat& format) override;

    Expected<std::shared_ptr<const Frame>> newestFrame() override;

    void setFrameInterval(std::chrono::milliseconds interval) override;

private:
    void statusChanged();
    void applyInterval();
    std::optional<VideoFormat> streamFormat() const;

    NetworkCamera m_camera;
    std::string m_shown;
    std::shared_ptr<NetworkHandover> m_handover;
    std::thread m_worker;
    std::unique_ptr<QObject> m_receiver;
    std::optional<VideoFormat> m_expected;
    std::chrono::milliseconds m_interval{0};
    win::ClockTimer m_intervalEnd;
    std::string m_reported;

    std::shared_ptr<const Frame> m_copied;
    std::uint64_t m_copiedSequence = 0;
    std::shared_ptr<Frame> m_spare;
};

} // namespace avicap
