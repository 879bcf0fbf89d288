// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/encode/FrameEncoder.h"

#include "platform/avicap/encode/LibavEncoder.h"
#include "platform/avicap/encode/MotionJpegEncoder.h"
#include "platform/avicap/encode/UncompressedEncoder.h"

#include <algorithm>

namespace avicap {

// This default matches takesRows returning false. An encoder that overrides takesRows to return
// true must override this too, or its pictures fail here.
Result FrameEncoder::encodeRows(const std::uint8_t* const*, EncodedPicture&)
{
    return Result::failure("This encoder takes whole pictures only");
}

Result FrameEncoder::encodePlanes(const std::uint8_t* const[3], const int[3], EncodedPicture&)
{
    return Result::failure("This encoder takes BGR pictures only");
}

// fillFrom and encodeFilled belong together: the first hands out the encoder's own planes, the
// second encodes what they then hold. Both fail here, in line with takesYuvFrame returning false.
Expected<FrameEncoder::Planes> FrameEncoder::fillFrom(const Frame&)
{
    return Result::failure("This encoder takes BGR pictures only");
}

Result FrameEncoder::encodeFilled(EncodedPicture&)
{
    return Result::failure("This encoder takes BGR pictures only");
}

// The first two kinds are listed unconditionally; the libavcodec ones only if LibavEncoder reports
// them present.
std::vector<EncoderKind> FrameEncoder::available()
{
    std::vector<EncoderKind> kinds{EncoderKind::MotionJpeg, EncoderKind::Uncompressed};
    for (EncoderKind kind : {EncoderKind::Lossless, EncoderKind::H264})
        if (LibavEncoder::present(kind))
            kinds.push_back(kind);
    return kinds;
}

std::string FrameEncoder::name(EncoderKind kind)
{
    switch (kind) {
    case EncoderKind::MotionJpeg:
        return "Motion JPEG";
    case EncoderKind::Uncompressed:
        return "Uncompressed";
    case EncoderKind::Lossless:
        return "Lossless (FFV1)";
    case EncoderKind::H264:
        return "H.264 (x264)";
    }
    // Reached only by a value outside the enumerators, such as one cast from a stored number.
    return "Unknown";
}

// The size is checked before any encoder is built: 16384 is still accepted on either side, 0 and
// 16385 are refused.
Expected<std::unique_ptr<FrameEncoder>> FrameEncoder::create(const EncoderChoice& choice, int width,
                                                             int height)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return Result::failure("Cannot record pictures of " + std::to_string(width) + "x" +
                               std::to_string(height));
    // Motion JPEG's quality is clamped here, so 0 becomes 1 and 250 becomes 100. The libavcodec
    // kinds get the choice unchanged, and uncompressed has no use for a quality.
    switch (choice.kind) {
    case EncoderKind::MotionJpeg:
        return std::make_unique<MotionJpegEncoder>(width, height,
                                                   std::clamp(choice.quality, 1, 100));
    case EncoderKind::Uncompressed:
        return std::make_unique<UncompressedEncoder>(width, height);
    case EncoderKind::Lossless:
    case EncoderKind::H264:
        return LibavEncoder::create(choice, width, height);
    }
    return Result::failure("Unknown encoder");
}

} // namespace avicap
