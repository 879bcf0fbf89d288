// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/network/NetworkPicture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <string>

namespace avicap {

namespace {

// Decides whether a camera's picture can be taken, and copies decoded ones into a Frame. A JPEG is
// checked from the cheapest test to the dearest: start marker, byte count, end marker, then its
// headers, whose size goes through the same limits as a decoded picture's. Failure texts are
// fragments such as "pictures of 16x16, too small to record", because the caller puts the camera's
// name in front.
std::string sizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// Cameras pad their JPEGs to a multiple of some block: the end marker may sit a little before
// the end.
constexpr std::size_t EndMarkerSearch = 1024;

// The deprecated full-range formats of FFmpeg's JPEG-based decoders, as their plain format and
// range: the converter takes the range from the frame.
AVPixelFormat plainFormat(AVPixelFormat format, AVColorRange& range)
{
    // range is changed only for the formats listed; otherwise the frame's own range and format
    // stand.
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        range = AVCOL_RANGE_JPEG;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        range = AVCOL_RANGE_JPEG;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        range = AVCOL_RANGE_JPEG;
        return AV_PIX_FMT_YUV444P;
    default:
        return format;
    }
}

} // namespace

Result NetworkPicture::checkSize(int width, int height)
{
    if (width < MinSide || height < MinSide)
        return Result::failure("pictures of " + sizeText(width, height) +
                               ", too small to record (at least " + sizeText(MinSide, MinSide) +
                               ")");
    // Both limits are needed: 8192x1536 is exactly the 12582912 pixels allowed, while 8192x8192
    // keeps to the sides but has over five times as many.
    if (width > MaxSide || height > MaxSide || static_cast<long long>(width) * height > MaxPixels)
        return Result::failure("pictures of " + sizeText(width, height) +
                               ", larger than a camera's (at most " +
                               std::to_string(MaxPixels / 1000000) + " megapixels)");
    return Result::success();
}

Expected<JpegSize> NetworkPicture::checkJpeg(TurboJpeg& turbo, const std::uint8_t* data,
                                             std::size_t size)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return Result::failure("a picture that is no JPEG (it lacks the JPEG start marker)");
    if (size > MaxJpegBytes)
        return Result::failure("a JPEG picture of " + std::to_string(size >> 20) +
                               " MiB, larger than a camera's");
    // For 5000 bytes from is 3976, and the search runs backwards from byte 4998 to 3976. A picture
    // of up to 1024 bytes is searched down to byte 2, just after the start marker. from is at
    // least 1, so the unsigned i stops before it could wrap below zero; the size test above keeps
    // size - 2 in range.
    const std::size_t from = size > EndMarkerSearch ? size - EndMarkerSearch : 2;
    bool ended = false;
    for (std::size_t i = size - 2; i + 1 > from && !ended; --i)
        ended = data[i] == 0xFF && data[i + 1] == 0xD9;
    if (!ended)
        return Result::failure("a JPEG picture cut short (it lacks its end marker)");
    const Expected<JpegSize> read = turbo.readSize(data, size);
    if (!read)
        return Result::failure("a JPEG picture whose headers cannot be read: " + read.error());
    // The headers may claim a size far beyond what the byte count suggests, so it is tested before
    // anything is decoded.
    if (Result fits = checkSize(read->width, read->height); !fits)
        return fits;
    return read;
}

Result NetworkPicture::copyDecoded(const AVFrame& decoded, Frame& frame)
{
    AVColorRange range = decoded.color_range;
    const AVPixelFormat format = plainFormat(static_cast<AVPixelFormat>(decoded.format), range);
    // Alignment 1 packs the rows without padding. A 640x480 YUV420P picture takes 307200 bytes of
    // luma and twice 76800 of chroma, 460800 together. The copy below must use the same alignment,
    // or the rows would not fit the buffer.
    const int bytes = av_image_get_buffer_size(format, decoded.width, decoded.height, 1);
    if (bytes <= 0)
        return Result::failure(libavMessage("Cannot take the camera's picture", bytes));
    frame.data.resize(static_cast<std::size_t>(bytes));
    const int copied =
        av_image_copy_to_buffer(frame.data.data(), bytes, decoded.data, decoded.linesize, format,
                                decoded.width, decoded.height, 1);
    if (copied < 0)
        return Result::failure(libavMessage("Cannot take the camera's picture", copied));
    // The description is written only after the copy succeeded; after a failure data may already
    // have its new length while these fields are still the old ones.
    frame.width = decoded.width;
    frame.height = decoded.height;
    frame.pixelFormat = format;
    frame.jpeg = false;
    frame.colorSpace = decoded.colorspace;
    frame.colorRange = range;
    return Result::success();
}

} // namespace avicap
