// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Motion JPEG frames through TurboJPEG: each frame one baseline JPEG, 4:2:0.

#include "platform/avicap/encode/FrameEncoder.h"
#include "platform/avicap/picture/TurboJpeg.h"

namespace avicap {

class MotionJpegEncoder : public FrameEncoder
{
public:
    MotionJpegEncoder(int width, int height, int quality);

    const AviStreamFormat& streamFormat() const override { return m_format; }
    Result encode(const std::uint8_t* bgr, int stride, EncodedPicture& out) override;
    bool takesRows() const override { return true; }
    Result encodeRows(const std::uint8_t* const* rows, EncodedPicture& out) override;
    bool takesJpegPlanes() const override { return true; }
    Result encodePlanes(const std::uint8_t* const planes[3], const int strides[3],
                        EncodedPicture& out) override;

    // The stream format of Motion JPEG frames of this size, as a camera's JPEG passes through.
    static AviStreamFormat formatFor(int width, int height);

private:
    AviStreamFormat m_format;
    int m_quality;
    TurboJpeg m_jpeg;
};

} // namespace avicap
