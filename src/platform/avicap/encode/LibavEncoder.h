// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The lossless (FFV1) and H.264 (libx264) encoders of libavcodec, one packet per frame: H.264 is
// tuned for zero latency so that no frame waits for the next one.

#include "platform/avicap/encode/FrameEncoder.h"
#include "platform/avicap/picture/LibavHandles.h"
#include "platform/avicap/picture/PixelConverter.h"

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace avicap {

class LibavEncoder : public FrameEncoder
{
public:
    ~LibavEncoder() override;

    static bool present(EncoderKind kind);
    static Expected<std::unique_ptr<FrameEncoder>> create(const EncoderChoice& choice, int width,
                                                          int height);

    const AviStreamFormat& streamFormat() const override { return m_format; }
    Result encode(const std::uint8_t* bgr, int stride, EncodedPicture& out) override;
    // H.264 of a YUV camera in the stream's own Rec. 601, limited range: libswscale converts
    // between YUV layouts, but neither matrices nor (unscaled) ranges, so others go through BGR.
    bool takesYuvFrame(const Frame& frame) const override;
    Expected<Planes> fillFrom(const Frame& frame) override;
    Result encodeFilled(EncodedPicture& out) override;
    void startAfresh() override { m_afresh = true; }

private:
    LibavEncoder() = default;

    AvCodecContextPtr m_context;
    AvFramePtr m_frame;
    AvPacketPtr m_packet;
    PixelConverter m_converter;
    AviStreamFormat m_format;
    std::int64_t m_pts = 0;
    bool m_afresh = false; // the next frame is a key frame
};

} // namespace avicap
