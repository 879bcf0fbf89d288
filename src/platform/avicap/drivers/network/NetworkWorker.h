// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The thread of one network camera: it connects, reads, demuxes and decodes (or fetches a
// snapshot once per interval), hands over the newest picture, and when the camera is lost says
// why and tries again, waiting 1 s, then twice as long each time up to 30 s.

#include "platform/avicap/drivers/network/NetworkCamera.h"
#include "platform/avicap/drivers/network/NetworkHandover.h"
#include "platform/avicap/drivers/network/NetworkUrl.h"
#include "platform/avicap/picture/TurboJpeg.h"

#include <chrono>
#include <memory>
#include <string>

namespace avicap {

class NetworkStream;

class NetworkWorker
{
public:
    static constexpr std::chrono::milliseconds FirstRetryDelay{1000};
    static constexpr std::chrono::milliseconds MaxRetryDelay{30000};
    // A camera that sends nothing this long is lost; so is one that takes this long to answer.
    static constexpr std::chrono::seconds Silence{10};
    // RTP over UDP that brings no picture this long gives way to TCP.
    static constexpr std::chrono::seconds UdpSilence{5};
    // Snapshots at no interval (preview only) come this often.
    static constexpr std::chrono::milliseconds IdleSnapshotPeriod{1000};

    NetworkWorker(NetworkCamera camera, NetworkUrl url, std::shared_ptr<NetworkHandover> handover);

    // The thread's body; returns once the handover's interrupt is stopped.
    void run();

    // Counts the threads that run a worker. At the program's end the count is waited for (at
    // most ExitWait): a worker a disconnect left to end by itself is still inside FFmpeg or the
    // log for up to FFmpeg's next poll, and the statics those use go at exit.
    static constexpr std::chrono::milliseconds ExitWait{500};
    static void threadStarts();
    static void threadEnds();

private:
    // One connection, until it fails: why it did.
    std::string streamSession(bool& pictured);
    std::string snapshotSession(bool& pictured);
    void handOverJpeg(const std::uint8_t* data, std::size_t size, int width, int height,
                      const std::string& codec);
    void handOverDecoded(const NetworkStream& stream);
    void noteSize(int width, int height, const std::string& codec);
    void lose(const std::string& cause);
    // Waits, or less when stopped.
    void pause(std::chrono::milliseconds duration);
    std::string silenceCause(std::chrono::seconds after) const;

    NetworkCamera m_camera;
    NetworkUrl m_url;
    std::shared_ptr<NetworkHandover> m_handover;
    bool m_tcp;
    int m_lastWidth = 0;
    int m_lastHeight = 0;
    TurboJpeg m_turbo;
};

} // namespace avicap
