// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/network/NetworkDriver.h"

#include "platform/avicap/drivers/CameraKey.h"
#include "platform/avicap/drivers/network/NetworkPicture.h"
#include "platform/avicap/drivers/network/NetworkUrl.h"
#include "platform/avicap/drivers/network/NetworkWorker.h"
#include "platform/avicap/picture/LibavLog.h"
#include "platform/win/Clock.h"
#include "platform/win/services/EventLog.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QObject>

namespace avicap {

namespace {

// Presents one network camera as a capture driver while a worker thread does the network work.
// connect() makes a handover shared with that thread; the stream's size, the loss text and the
// newest picture are read from it under its lock, and newestFrame() makes a Frame of the picture
// only when asked. A null m_handover means not connected, and disconnect() empties it first, so
// the other methods then answer as for an unconnected driver.
std::uint32_t fourcc(const std::string& codec)
{
    const auto code = [](const char* text) {
        // The first letter goes into the lowest byte, as in V4L2's codes: "MJPG" becomes
        // 0x47504A4D.
        return static_cast<std::uint32_t>(text[0]) | static_cast<std::uint32_t>(text[1]) << 8 |
               static_cast<std::uint32_t>(text[2]) << 16 |
               static_cast<std::uint32_t>(text[3]) << 24;
    };
    if (codec == "Motion JPEG")
        return code("MJPG");
    if (codec == "H.264")
        return code("H264");
    if (codec == "H.265")
        return code("HEVC");
    return code("NETW");
}

std::string kindOf(const NetworkCamera& camera)
{
    if (camera.snapshot)
        return "HTTP snapshots";
    // rfind from position 0 can match only at the start, so this takes rtsp and rtsps alike.
    if (camera.url.rfind("rtsp", 0) == 0)
        return "RTSP camera";
    return "HTTP Motion JPEG";
}

} // namespace

NetworkDriver::NetworkDriver(NetworkCamera camera)
    : m_camera(std::move(camera)), m_shown(shownUrl(m_camera)), m_intervalEnd([this] {
          // Stopped first, so that each start leads to one call only.
          m_intervalEnd.stop();
          applyInterval();
      })
{
}

NetworkDriver::~NetworkDriver()
{
    disconnect();
}

DriverDescription NetworkDriver::describe() const
{
    DriverDescription description;
    // Cut to the 79 bytes that DriverDescription allows.
    description.name = (m_camera.name.empty() ? m_shown : m_camera.name).substr(0, 79);
    description.version = kindOf(m_camera);
    return description;
}

std::string NetworkDriver::cameraKey() const
{
    return cameraKeyForUrl(m_camera.url);
}

Result NetworkDriver::connect()
{
    if (m_handover)
        return Result::success();
    auto url = NetworkUrl::parse(m_camera.url, m_camera.user, m_camera.password);
    // Only a URL that does not parse fails here. Success means that the worker was started, not
    // that the camera answered; a loss is told later through statusChanged().
    if (!url)
        return url.result();
    routeLibavLog();
    hideInLibavLog(url->password());
    if (url->secure() && m_camera.acceptSelfSigned)
        qCWarning(lcCamera,
                  "Camera %s: its certificate is not checked (a self-signed one is "
                  "accepted, as its settings say)",
                  m_shown.c_str());
    m_handover = std::make_shared<NetworkHandover>();
    m_receiver = std::make_unique<QObject>();
    m_handover->receiver = m_receiver.get();
    // Both callbacks hold a bare this, and a detached worker may outlive the driver, so
    // disconnect() clears the receiver under the lock before anything else goes.
    m_handover->onFrame = [this] { notifyFrame(); };
    m_handover->onStatus = [this] { statusChanged(); };
    // The interval may have been set before connecting, when there was no handover to store it in.
    m_handover->intervalMs.store(static_cast<int>(m_interval.count()));
    auto worker = std::make_unique<NetworkWorker>(m_camera, std::move(*url), m_handover);
    // Counted after the log's route is made, so the program's end waits before the route goes.
    NetworkWorker::threadStarts();
    // The worker is destroyed before threadEnds(), so that what it owns is gone by the time the
    // thread counts as ended.
    m_worker = std::thread([worker = std::move(worker)]() mutable {
        worker->run();
        worker.reset();
        NetworkWorker::threadEnds();
    });
    return Result::success();
}

void NetworkDriver::disconnect()
{
    if (!m_handover)
        return;
    // The local pointer keeps the handover alive through the wait, while the member is already
    // null.
    const std::shared_ptr<NetworkHandover> handover = std::move(m_handover);
    // Raised before the lock is taken, so that a read in progress starts to give up at once.
    handover->interrupt.stop();
    bool finished = false;
    {
        std::unique_lock<std::mutex> guard(handover->lock);
        handover->receiver = nullptr;
        handover->wake.notify_all();
        // A worker in the middle of a read sees the stop within FFmpeg's next poll (~100 ms):
        // the GUI thread waits a little, never that long.
        finished = handover->wake.wait_for(guard, JoinWait, [&] { return handover->finished; });
    }
    // finished is set near the thread's end, so this join is short.
    if (finished)
        m_worker.join();
    else
        m_worker.detach(); // it holds the handover, and ends by itself
    // Destroying the receiver also drops the events Qt still holds for it.
    m_receiver.reset();
    m_reported.clear();
    m_copied.reset();
    m_spare.reset();
}

std::optional<VideoFormat> NetworkDriver::streamFormat() const
{
    if (!m_handover)
        return std::nullopt;
    NetworkCameraProbe stream;
    {
        const std::lock_guard<std::mutex> guard(m_handover->lock);
        stream = m_handover->stream;
    }
    // The size stays zero until the stream is known, and callers then fall back to m_expected.
    if (stream.width <= 0 || stream.height <= 0)
        return std::nullopt;
    VideoFormat format;
    format.fourcc = fourcc(stream.codec);
    format.width = stream.width;
    format.height = stream.height;
    format.description = stream.codec;
    return format;
}

std::vector<VideoFormat> NetworkDriver::formats() const
{
    if (const auto format = streamFormat())
        return {*format};
    if (m_expected)
        return {*m_expected};
    return {};
}

VideoFormat NetworkDriver::format() const
{
    if (const auto format = streamFormat())
        return *format;
    return m_expected.value_or(VideoFormat{});
}

Result NetworkDriver::setFormat(const VideoFormat& format)
{
    if (const auto current = streamFormat()) {
        // Equality looks at fourcc, width and height only, so a stored format with another
        // description still matches.
        if (format == *current)
            return Result::success();
        return Result::failure(describe().name + " sends only " + std::to_string(current->width) +
                               "x" + std::to_string(current->height) + " " + current->description);
    }
    // Until the camera answers, the size a recording is opened at.
    m_expected = format;
    return Result::success();
}

void NetworkDriver::setFrameInterval(std::chrono::milliseconds interval)
{
    m_interval = interval;
    if (interval.count() > 0) {
        m_intervalEnd.stop();
        applyInterval();
    } else if (!m_intervalEnd.active()) {
        // The end of a recording reaches the worker only after IntervalEndDelay, so a recording
        // started again within it never lets the interval drop to zero. A timer already running is
        // not restarted, so repeated zeros do not put the end off.
        m_intervalEnd.start(IntervalEndDelay);
    }
}

void NetworkDriver::applyInterval()
{
    if (m_handover)
        m_handover->intervalMs.store(static_cast<int>(m_interval.count()));
}

void NetworkDriver::statusChanged()
{
    if (!m_handover)
        return;
    std::string lost;
    {
        // The lock is held for the copy only: a listener called under it that asked for
        // newestFrame() would lock the same mutex again and hang.
        const std::lock_guard<std::mutex> guard(m_handover->lock);
        lost = m_handover->lost;
    }
    // Only a change is passed on. After a loss the text turns empty, which tells the listener that
    // the camera is back.
    if (lost == m_reported)
        return;
    m_reported = lost;
    notifyError(lost);
}

Expected<std::shared_ptr<const Frame>> NetworkDriver::newestFrame()
{
    if (!m_handover)
        return Result::failure(m_shown + " is not connected");
    AvFramePtr decoded;
    std::uint64_t sequence = 0;
    std::chrono::steady_clock::time_point arrived;
    {
        const std::lock_guard<std::mutex> guard(m_handover->lock);
        // A loss comes before any picture, so the last frame is not handed out as if it were live.
        if (!m_handover->lost.empty())
            return Result::failure(m_handover->lost);
        sequence = m_handover->sequence;
        arrived = m_handover->arrived;
        // The same picture asked for again is the same Frame, with no second conversion.
        if (m_copied && m_copiedSequence == sequence)
            return m_copied;
        if (m_handover->jpeg) {
            auto frame = std::make_shared<Frame>(*m_handover->jpeg);
            frame->sequence = sequence;
            // Arrival is measured on the steady clock, so its age is taken off the present time of
            // win::Clock: a picture that came 40 ms ago is stamped 40 ms before now.
            frame->captured =
                win::Clock::now() - std::chrono::duration_cast<win::Clock::time_point::duration>(
                                        std::chrono::steady_clock::now() - arrived);
            m_copied = std::move(frame);
            m_copiedSequence = sequence;
            return m_copied;
        }
        if (!m_handover->decoded)
            return Result::failure("No picture from " + m_shown + " yet");
        decoded.reset(av_frame_alloc());
        // Only a reference to the picture is taken under the lock. The costly copy runs after it
        // is released and does not hold up the worker.
        if (!decoded || av_frame_ref(decoded.get(), m_handover->decoded.get()) < 0)
            return Result::failure("Cannot take the camera's picture: out of memory");
    }
    // The frame copied before is filled again once nobody else holds it.
    if (m_copied && m_copied.use_count() == 1)
        m_spare = std::const_pointer_cast<Frame>(std::move(m_copied));
    // A frame that somebody else still holds is merely let go here and stays unchanged for them.
    m_copied.reset();
    std::shared_ptr<Frame> frame =
        m_spare && m_spare.use_count() == 1 ? std::move(m_spare) : std::make_shared<Frame>();
    if (Result copied = NetworkPicture::copyDecoded(*decoded, *frame); !copied) {
        // The buffer is kept for the next call. m_copied stays empty, so that call tries the
        // picture again.
        m_spare = std::move(frame);
        return copied;
    }
    frame->sequence = sequence;
    frame->captured =
        win::Clock::now() - std::chrono::duration_cast<win::Clock::time_point::duration>(
                                std::chrono::steady_clock::now() - arrived);
    m_copied = frame;
    m_copiedSequence = sequence;
    return m_copied;
}

} // namespace avicap
