// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A V4L2 camera as a capture driver: memory-mapped streaming watched by the GUI thread's event
// loop, the newest buffer held and copied out only when asked for, and a device that goes away
// (unplugged, failing, silent) reopened with back-off until it is back.

#include "platform/avicap/drivers/CaptureDriver.h"
#include "platform/avicap/drivers/v4l2/V4l2Device.h"
#include "platform/avicap/drivers/v4l2/V4l2FrameCopier.h"
#include "platform/win/Clock.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace avicap {

class V4l2Fd;
class V4l2Stream;

class V4l2Driver final : public CaptureDriver
{
public:
    // Reopening waits FirstRetryDelay, doubling up to MaxRetryDelay, until a frame comes again.
    static constexpr std::chrono::milliseconds FirstRetryDelay{500};
    static constexpr std::chrono::milliseconds MaxRetryDelay{8000};
    // A device is silent after SilentPeriods frame periods without a frame, at least MinSilence;
    // the first frame after streaming starts may take StartSilence (cameras warm up).
    static constexpr int SilentPeriods = 5;
    static constexpr std::chrono::milliseconds MinSilence{2000};
    static constexpr std::chrono::milliseconds StartSilence{5000};
    static constexpr unsigned BufferCount = 4;

    V4l2Driver(std::string path, DriverDescription description, V4l2DeviceFactory factory);
    ~V4l2Driver() override;
    V4l2Driver(const V4l2Driver&) = delete;
    V4l2Driver& operator=(const V4l2Driver&) = delete;

    const std::string& path() const { return m_path; }

    DriverDescription describe() const override { return m_description; }
    std::string cameraKey() const override;

    Result connect() override;
    void disconnect() override;
    // From connect() to disconnect(), also while the device is away and being reopened.
    bool connected() const override { return m_connected; }
    // Whether the device is open and streaming now.
    bool streaming() const;

    DriverCaps capabilities() const override;

    // The device's offer, read at connect; before the first connect, empty.
    std::vector<VideoFormat> formats() const override { return m_formats; }
    VideoFormat format() const override { return m_format; }
    // Kept for the next connect (or the device's return) when the device is not open now.
    Result setFormat(const VideoFormat& format) override;

    std::vector<VideoInput> inputs() const override { return m_inputs; }
    int input() const override { return m_input.value_or(0); }
    Result setInput(int index) override;
    std::string meetFormat(const VideoFormat& format) override;

    std::vector<PictureControl> controls() const override;
    // Applied at once while the device is open, and again whenever it is reopened.
    Result setControl(std::uint32_t id, int value) override;

    Expected<std::shared_ptr<const Frame>> newestFrame() override;

private:
    struct NotifierDeleter
    {
        void operator()(QSocketNotifier* notifier) const;
    };

    Result open();
    void close();
    Result applyFormat(const VideoFormat& wanted);
    Result startStreaming();
    void stopStreaming();
    // Stops streaming, makes a change that needs the buffers freed, and streams again.
    template <typename Change> Result whileStopped(Change change);
    void onReadable();
    void lose(const std::string& reason);
    void retry();
    void report(const std::string& error);
    std::chrono::milliseconds silenceLimit() const;

    std::string m_path;
    DriverDescription m_description;
    V4l2DeviceFactory m_factory;

    bool m_connected = false;
    std::uint32_t m_bufferType = 0; // single- or multi-planar capture, as the node offers
    std::unique_ptr<V4l2Fd> m_fd;
    std::unique_ptr<V4l2Stream> m_stream;
    std::unique_ptr<QSocketNotifier, NotifierDeleter> m_notifier;
    V4l2FrameCopier m_copier;

    std::vector<VideoFormat> m_formats;
    std::vector<VideoInput> m_inputs;
    mutable std::vector<PictureControl> m_controls;
    VideoFormat m_format;
    bool m_formatChosen = false;
    bool m_formatInUse = false; // set on the device since connect: kept when it comes back
    std::optional<int> m_input;
    std::optional<std::uint64_t> m_standard; // the TV standard set for the input in use
    std::map<std::uint32_t, int> m_controlValues;
    std::chrono::microseconds m_framePeriod{33333};

    std::string m_lostReason; // why the device is not open while connected
    std::string m_reported;   // the last text given to the error listener
    std::chrono::milliseconds m_retryDelay = FirstRetryDelay;
    bool m_awaitingFirstFrame = true;

    std::uint64_t m_sequence = 0;
    win::Clock::time_point m_capturedAt{};
    std::shared_ptr<const Frame> m_copied;
    std::uint64_t m_copiedSequence = 0;
    std::shared_ptr<Frame> m_spare; // the frame copied before, to be filled again

    win::ClockTimer m_watchdog;
    win::ClockTimer m_retryTimer;
};

} // namespace avicap
