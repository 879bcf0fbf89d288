// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Copies the bytes of one streaming buffer into a Frame: JPEG as the camera sent it, raw pixels
// in the matching FFmpeg format with the row padding of the device removed. Nothing is decoded.

#include "platform/avicap/base/Frame.h"
#include "platform/avicap/base/Result.h"

#include <linux/videodev2.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace avicap {

class V4l2FrameCopier
{
public:
    V4l2FrameCopier() = default;
    // converted: libv4l2 makes the format from another, and does not say how its YUV is encoded;
    // such frames carry no colorimetry.
    explicit V4l2FrameCopier(const v4l2_pix_format& format, bool converted = false);

    // Whether frames of this V4L2 pixel format can be delivered at all.
    static bool supported(std::uint32_t fourcc);
    static bool isJpeg(std::uint32_t fourcc);
    static std::optional<AVPixelFormat> pixelFormat(std::uint32_t fourcc);

    // Cheap check made on every buffer the device fills: a JPEG starts with its SOI marker, raw
    // pixels fill the whole picture. A buffer that fails it is dropped, the previous one kept.
    bool plausible(const std::uint8_t* data, std::size_t bytesUsed) const;

    // The work deferred until a frame is asked for. Sets the picture of frame (size, format,
    // data), reusing its data's memory; every byte is written once, none cleared first.
    Result copy(const std::uint8_t* data, std::size_t bytesUsed, Frame& frame) const;

    const v4l2_pix_format& format() const { return m_format; }

    struct Colorimetry
    {
        AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
        AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    };
    // The matrix and range of a YUV format's values as the device reports them, a DEFAULT
    // resolved as the V4L2 API's V4L2_MAP_*_DEFAULT macros do; unspecified for other formats
    // and for what the device leaves unsaid.
    static Colorimetry colorimetry(const v4l2_pix_format& format);

private:
    std::size_t rawBytesNeeded() const;

    v4l2_pix_format m_format{};
    Colorimetry m_colorimetry;
};

} // namespace avicap
