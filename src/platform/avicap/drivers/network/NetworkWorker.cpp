// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/network/NetworkWorker.h"

#include "platform/avicap/drivers/network/NetworkOpen.h"
#include "platform/avicap/drivers/network/NetworkStream.h"
#include "platform/avicap/drivers/network/SnapshotFetch.h"
#include "platform/win/services/EventLog.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace avicap {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Runs one camera's connection loop and passes its newest picture to the other side through the
// shared NetworkHandover. run repeats a stream or snapshot session; a session returns only with
// the reason it ended, which lose publishes before the next try. Pictures, status and sequence
// number change under the handover's lock, and its wake condition cuts waits short on a stop. The
// interrupt holds the deadline for blocking network calls, so sessions arm it before they open or
// fetch. RunningThreads counts worker threads, so that the program's end can wait briefly for
// them.
class RunningThreads
{
public:
    static RunningThreads& instance()
    {
        // Built at the first use and destroyed before statics that were finished earlier, so those
        // still exist while the destructor waits.
        static RunningThreads threads;
        return threads;
    }
    void add(int change)
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_count += change;
        // Notified with the lock held: the waiting destructor cannot go on to destroy the
        // condition until this call lets go of the lock.
        m_changed.notify_all();
    }
    ~RunningThreads()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait_for(guard, NetworkWorker::ExitWait, [this] { return m_count == 0; });
    }
    RunningThreads(const RunningThreads&) = delete;
    RunningThreads& operator=(const RunningThreads&) = delete;

private:
    RunningThreads() = default;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count = 0;
};

} // namespace

void NetworkWorker::threadStarts()
{
    RunningThreads::instance().add(1);
}

void NetworkWorker::threadEnds()
{
    RunningThreads::instance().add(-1);
}

// m_tcp reads the member m_camera, since the parameter has been moved from by then; this needs
// m_camera declared before m_tcp.
NetworkWorker::NetworkWorker(NetworkCamera camera, NetworkUrl url,
                             std::shared_ptr<NetworkHandover> handover)
    : m_camera(std::move(camera)), m_url(std::move(url)), m_handover(std::move(handover)),
      m_tcp(m_camera.transport == NetworkCamera::Transport::Tcp)
{
}

std::string NetworkWorker::silenceCause(std::chrono::seconds after) const
{
    return "no answer from " + m_url.hostPort() + " for " + std::to_string(after.count()) + " s";
}

void NetworkWorker::run()
{
    std::chrono::milliseconds delay = FirstRetryDelay;
    NetworkInterrupt& interrupt = m_handover->interrupt;
    while (!interrupt.stopped()) {
        bool pictured = false;
        const std::string cause =
            m_camera.snapshot ? snapshotSession(pictured) : streamSession(pictured);
        // A session ended by a stop is no loss, so its text is not published.
        if (interrupt.stopped())
            break;
        lose(cause);
        // With no picture the waits are 1, 2, 4, 8, 16 and then 30 s. A session that brought a
        // picture sets the next wait back to 1 s.
        if (pictured)
            delay = FirstRetryDelay;
        pause(delay);
        delay = std::min(delay * 2, MaxRetryDelay);
    }
    // Set under the lock and as the last step, so whoever sees finished knows that this loop
    // touches the handover's pictures no more.
    const std::lock_guard<std::mutex> guard(m_handover->lock);
    m_handover->finished = true;
    m_handover->wake.notify_all();
}

void NetworkWorker::pause(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> guard(m_handover->lock);
    // The predicate keeps a wake-up for another reason from ending the wait early.
    m_handover->wake.wait_for(guard, duration, [this] { return m_handover->interrupt.stopped(); });
}

void NetworkWorker::lose(const std::string& cause)
{
    const std::lock_guard<std::mutex> guard(m_handover->lock);
    m_handover->jpeg.reset();
    m_handover->decoded.reset();
    // A camera that stays away for the same reason is reported once, not at each retry. The next
    // picture clears lost, so a later loss with the same cause is reported again.
    if (m_handover->lost == cause)
        return;
    m_handover->lost = cause;
    m_handover->postStatus();
}

// pictured is set once a picture was handed over and stays set when the session fails; run uses it
// to reset the delay. m_tcp outlives the session, so later connections also start with TCP after a
// switch.
std::string NetworkWorker::streamSession(bool& pictured)
{
    NetworkInterrupt& interrupt = m_handover->interrupt;
    const bool udp = m_url.rtsp() && !m_tcp;
    const std::chrono::seconds firstSilence = udp ? UdpSilence : Silence;
    interrupt.arm(SteadyClock::now() + firstSilence, silenceCause(firstSilence));
    auto opened = openNetworkStream(m_camera, m_url, m_tcp, interrupt);
    if (!opened) {
        if (udp && interrupt.expired()) {
            // No RTP came over UDP (a firewall, NAT): TCP from now on, at once.
            m_tcp = true;
            qCInfo(lcCamera, "Camera %s: nothing came over UDP within %lld s, trying TCP",
                   m_url.shown().c_str(), static_cast<long long>(UdpSilence.count()));
            // udp is false in this call because m_tcp is now set, so it cannot repeat itself a
            // second time.
            return streamSession(pictured);
        }
        return opened.error();
    }
    NetworkStream& stream = **opened;
    // Armed anew, so that the time spent on opening does not count against the first picture.
    interrupt.arm(SteadyClock::now() + firstSilence, silenceCause(firstSilence));
    auto lastPicture = SteadyClock::now();
    for (;;) {
        const auto got = stream.read();
        if (!got) {
            if (udp && !pictured && interrupt.expired()) {
                m_tcp = true;
                qCInfo(lcCamera, "Camera %s: no picture came over UDP within %lld s, trying TCP",
                       m_url.shown().c_str(), static_cast<long long>(UdpSilence.count()));
                return streamSession(pictured);
            }
            return interruptedOr(interrupt, got.error());
        }
        const auto now = SteadyClock::now();
        // The first picture over UDP ends the 5 s trial. The interrupt is armed rather than
        // extended because its text names the seconds and has to say 10 from now on.
        if (firstSilence != Silence && !pictured && *got != NetworkStream::Got::Nothing)
            interrupt.arm(now + Silence, silenceCause(Silence)); // UDP brings pictures
        else
            interrupt.extend(now + Silence);
        // Key frames alone while the recording takes no more than one picture per key frame.
        const int interval = m_handover->intervalMs.load();
        const auto distance = stream.keyFrameDistance();
        // With key frames 2000 ms apart, an interval of 5000 ms needs key frames only, while 1000
        // ms needs every frame decoded. A distance of zero means it is not known yet, so
        // everything is decoded.
        stream.setKeyFramesOnly(interval > 0 && distance.count() > 0 &&
                                std::chrono::milliseconds(interval) >= distance);
        switch (*got) {
        case NetworkStream::Got::Nothing:
            // Packets that make no picture still push the interrupt's deadline on, so this limit
            // is counted from the last picture. While other frames are skipped the key frame
            // distance is added: with key frames 12 s apart the limit is 22 s, not 10.
            if (now - lastPicture >
                Silence + (stream.keyFramesOnly() ? distance : decltype(distance){}))
                return "the camera at " + m_url.hostPort() +
                       " sent nothing that makes a picture for " + std::to_string(Silence.count()) +
                       " s";
            continue;
        case NetworkStream::Got::Jpeg:
            handOverJpeg(stream.jpegData(), stream.jpegSize(), stream.width(), stream.height(),
                         stream.codecName());
            break;
        case NetworkStream::Got::Decoded:
            handOverDecoded(stream);
            break;
        }
        pictured = true;
        lastPicture = now;
    }
}

std::string NetworkWorker::snapshotSession(bool& pictured)
{
    NetworkInterrupt& interrupt = m_handover->interrupt;
    const AvDictionaryPtr options = networkOptions(m_camera, m_url, true);
    for (;;) {
        const auto started = SteadyClock::now();
        interrupt.arm(started + Silence, silenceCause(Silence));
        auto snapshot = fetchSnapshot(m_url, options.get(), interrupt.callback(), m_turbo);
        if (!snapshot)
            return interruptedOr(interrupt, snapshot.error());
        // The wait for the next request must not run into the deadline of the finished one.
        interrupt.disarm();
        handOverJpeg(snapshot->jpeg.data(), snapshot->jpeg.size(), snapshot->size.width,
                     snapshot->size.height, "Motion JPEG");
        pictured = true;
        // Once per interval, counted from the start of the last request; never two at once.
        const int interval = m_handover->intervalMs.load();
        const auto period = interval > 0 ? std::chrono::milliseconds(interval) : IdleSnapshotPeriod;
        // With an interval of 5000 ms and a request that took 1200 ms, 3800 ms are left to wait.
        // If the request took longer than the period, next has passed and the next request follows
        // at once.
        const auto next = started + period;
        std::unique_lock<std::mutex> guard(m_handover->lock);
        if (m_handover->wake.wait_until(guard, next, [&] { return interrupt.stopped(); }))
            return "stopped";
    }
}

// The caller holds the handover's lock, as the stream fields are written here. A last width of 0
// means no picture came yet, so the first one is not logged as a change.
void NetworkWorker::noteSize(int width, int height, const std::string& codec)
{
    if (m_lastWidth != 0 && (width != m_lastWidth || height != m_lastHeight))
        qCInfo(lcCamera,
               "Camera %s changed its picture from %dx%d to %dx%d: recorded at its file's size",
               m_url.shown().c_str(), m_lastWidth, m_lastHeight, width, height);
    m_lastWidth = width;
    m_lastHeight = height;
    m_handover->stream.width = width;
    m_handover->stream.height = height;
    m_handover->stream.codec = codec;
}

void NetworkWorker::handOverJpeg(const std::uint8_t* data, std::size_t size, int width, int height,
                                 const std::string& codec)
{
    auto frame = std::make_shared<Frame>();
    frame->width = width;
    frame->height = height;
    frame->jpeg = true;
    // Copied because a stream's bytes last only until its next read, and before the lock is taken,
    // so that readers do not wait for the copy.
    frame->data.assign(data, data + size);
    const std::lock_guard<std::mutex> guard(m_handover->lock);
    noteSize(width, height, codec);
    // Only the newest picture is kept, in one of the two forms; the other is emptied so that it
    // cannot pass for current.
    m_handover->decoded.reset();
    m_handover->jpeg = std::move(frame);
    m_handover->sequence += 1;
    m_handover->arrived = SteadyClock::now();
    if (!m_handover->lost.empty()) {
        m_handover->lost.clear();
        m_handover->postStatus();
    }
    m_handover->postFrame();
}

void NetworkWorker::handOverDecoded(const NetworkStream& stream)
{
    // A new reference keeps the picture past the stream's next read. If it cannot be made, this
    // picture is dropped and the handover stays as it was.
    AvFramePtr reference(av_frame_alloc());
    if (!reference || av_frame_ref(reference.get(), stream.decoded()) < 0)
        return;
    const std::lock_guard<std::mutex> guard(m_handover->lock);
    noteSize(stream.width(), stream.height(), stream.codecName());
    m_handover->jpeg.reset();
    m_handover->decoded = std::move(reference);
    m_handover->sequence += 1;
    m_handover->arrived = SteadyClock::now();
    // The first picture after a loss also reports that the camera is back.
    if (!m_handover->lost.empty()) {
        m_handover->lost.clear();
        m_handover->postStatus();
    }
    m_handover->postFrame();
}

} // namespace avicap
