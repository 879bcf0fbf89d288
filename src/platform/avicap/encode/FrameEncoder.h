// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The encoders of recorded frames behind one small interface: Motion JPEG (the default),
// uncompressed frames, and the lossless and H.264 encoders that libavcodec offers here.

#include "platform/avicap/base/AviStreamFormat.h"
#include "platform/avicap/base/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace avicap {

struct Frame;

enum class EncoderKind { MotionJpeg, Uncompressed, Lossless, H264 };

struct EncoderChoice
{
    EncoderKind kind = EncoderKind::MotionJpeg;
    int quality = 85; // 1..100; Motion JPEG's quality, H.264's rate factor
    bool operator==(const EncoderChoice&) const = default;
};

struct EncodedPicture
{
    std::vector<std::uint8_t> data; // one AVI chunk's payload
    bool keyFrame = true;
};

class FrameEncoder
{
public:
    virtual ~FrameEncoder() = default;

    // The stream headers of a file holding this encoder's frames.
    virtual const AviStreamFormat& streamFormat() const = 0;

    // Encodes one picture of the encoder's size, packed BGR24 rows stride bytes apart, into
    // exactly one packet.
    virtual Result encode(const std::uint8_t* bgr, int stride, EncodedPicture& out) = 0;
    // Whether encodeRows takes the picture as one pointer per packed BGR24 row, so that a stamp
    // needs a copy of its own rows only.
    virtual bool takesRows() const { return false; }
    virtual Result encodeRows(const std::uint8_t* const* rows, EncodedPicture& out);
    // Whether encodePlanes takes the picture as JPEG's own Y, Cb and Cr planes (JpegPlanes), so
    // that a YUV camera's frame reaches the file with no RGB on its way.
    virtual bool takesJpegPlanes() const { return false; }
    virtual Result encodePlanes(const std::uint8_t* const planes[3], const int strides[3],
                                EncodedPicture& out);
    // Whether the encoder's own picture is YUV and takes this frame's values as they are
    // (libswscale from one YUV layout to another, no RGB between): fillFrom fills it, the stamp
    // is drawn on its planes (Y, Cb, Cr at 4:2:0, limited range), encodeFilled encodes it.
    virtual bool takesYuvFrame(const Frame& frame) const
    {
        (void)frame;
        return false;
    }
    struct Planes
    {
        std::uint8_t* data[3] = {};
        int strides[3] = {};
    };
    virtual Expected<Planes> fillFrom(const Frame& frame);
    virtual Result encodeFilled(EncodedPicture& out);
    // The next picture is encoded to stand alone, a key frame: the one before may not be in the
    // file. Encoders of key frames only have nothing to do.
    virtual void startAfresh() {}

    // The encoders this build can make, Motion JPEG first.
    static std::vector<EncoderKind> available();
    // What the compression dialog shows: "Motion JPEG", "Uncompressed", "Lossless (FFV1)",
    // "H.264 (x264)".
    static std::string name(EncoderKind kind);

    static Expected<std::unique_ptr<FrameEncoder>> create(const EncoderChoice& choice, int width,
                                                          int height);
};

} // namespace avicap
