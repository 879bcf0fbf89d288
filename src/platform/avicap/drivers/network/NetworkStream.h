// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The video stream of an opened camera input (RTSP, an HTTP Motion JPEG stream, or bytes in
// memory for the fuzz target): its packets read one at a time, a camera's JPEG handed on as it
// came, other codecs decoded, every non-key frame skipped while only key frames are wanted.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/network/NetworkUrl.h"
#include "platform/avicap/drivers/network/PacketBudgetIo.h"
#include "platform/avicap/picture/LibavHandles.h"
#include "platform/avicap/picture/TurboJpeg.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace avicap {

class NetworkStream
{
public:
    enum class Got { Nothing, Jpeg, Decoded };

    // input as avformat_open_input opened it (its pb from io, when io is given). Reads the
    // stream's parameters, picks its video stream and opens the decoder it needs. threads: the
    // decoder's, 0 for as many as there are cores.
    static Expected<std::unique_ptr<NetworkStream>> start(AvInputContextPtr input,
                                                          std::unique_ptr<PacketBudgetIo> io,
                                                          NetworkUrl url, int threads = 0);
    ~NetworkStream();
    NetworkStream(const NetworkStream&) = delete;
    NetworkStream& operator=(const NetworkStream&) = delete;

    // "H.264", "Motion JPEG"...
    std::string codecName() const;
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool passesJpeg() const { return !m_decoder; }

    // Only key frames are decoded; switching back waits for the next key frame.
    void setKeyFramesOnly(bool keysOnly);
    bool keyFramesOnly() const { return m_keysOnly; }
    // Between the last two key frames, by their timestamps; zero until two came.
    std::chrono::milliseconds keyFrameDistance() const { return m_keyDistance; }

    // Reads one packet. A failure is the end of this connection (its text in plain words).
    Expected<Got> read();
    // After Got::Jpeg: the picture as the camera sent it, valid until the next read.
    const std::uint8_t* jpegData() const;
    std::size_t jpegSize() const;
    // After Got::Decoded: the picture, valid until the next read (reference it to keep it).
    const AVFrame* decoded() const { return m_frame.get(); }

    // The input, for the interrupt's last word on a failure.
    const NetworkUrl& url() const { return m_url; }

private:
    NetworkStream(AvInputContextPtr input, std::unique_ptr<PacketBudgetIo> io, NetworkUrl url);
    Expected<Got> decode(bool key);
    Result takeDecoded();
    std::string failure(int errorCode) const;

    std::unique_ptr<PacketBudgetIo> m_io; // outlives m_input, which reads through it
    AvInputContextPtr m_input;
    NetworkUrl m_url;
    int m_stream = -1;
    AvCodecContextPtr m_decoder; // none for a JPEG passed on
    AvPacketPtr m_packet;
    AvFramePtr m_frame;
    AvFramePtr m_scratch;
    TurboJpeg m_turbo;
    int m_width = 0;
    int m_height = 0;
    bool m_keysOnly = false;
    bool m_awaitKey = true;
    bool m_pictureKeyed = false; // a key picture came out: what follows leans on a whole one
    std::int64_t m_lastKeyPts = 0;
    bool m_haveKeyPts = false;
    std::chrono::milliseconds m_keyDistance{0};
};

} // namespace avicap
