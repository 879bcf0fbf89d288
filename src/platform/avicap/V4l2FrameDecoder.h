// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Turns the bytes of one streaming buffer into a Frame: JPEG as the camera sent it, raw pixels
// in the matching FFmpeg format with the row padding of the device removed.

#include "platform/avicap/Frame.h"
#include "platform/avicap/Result.h"

#include <linux/videodev2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace avicap {

class V4l2FrameDecoder
{
public:
    V4l2FrameDecoder() = default;
    explicit V4l2FrameDecoder(const v4l2_pix_format& format) : m_format(format) {}

    // Whether frames of this V4L2 pixel format can be delivered at all.
    static bool supported(std::uint32_t fourcc);
    static bool isJpeg(std::uint32_t fourcc);
    static std::optional<AVPixelFormat> pixelFormat(std::uint32_t fourcc);

    // Cheap check made on every buffer the device fills: a JPEG starts with its SOI marker, raw
    // pixels fill the whole picture. A buffer that fails it is dropped, the previous one kept.
    bool plausible(const std::uint8_t* data, std::size_t bytesUsed) const;

    // The work deferred until a frame is asked for.
    Expected<std::shared_ptr<Frame>> decode(const std::uint8_t* data, std::size_t bytesUsed) const;

    const v4l2_pix_format& format() const { return m_format; }

private:
    std::size_t rawBytesNeeded() const;

    v4l2_pix_format m_format{};
};

} // namespace avicap
