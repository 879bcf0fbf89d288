// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pictures a device offers, for the format dialog: every pixel format that can be delivered,
// at every frame size, with the frame rates of each.

#include "platform/avicap/drivers/CaptureDriver.h"

#include <cstdint>
#include <vector>

namespace avicap {

class V4l2Fd;

class V4l2Formats
{
public:
    // Sizes a device gives as a range become the common sizes within it, with its extremes.
    // bufferType is V4L2_BUF_TYPE_VIDEO_CAPTURE or its multi-planar counterpart.
    static std::vector<VideoFormat> query(const V4l2Fd& fd, std::uint32_t bufferType);
    // The buffer type a node with these capabilities (its own, device_caps) captures with:
    // single-planar where it has both, multi-planar where only that, 0 when it cannot stream.
    static std::uint32_t captureType(std::uint32_t nodeCaps);
    static std::string fourccText(std::uint32_t fourcc);
    // Whether libv4l2 makes this format from another the device sends (it lists it as emulated).
    static bool converted(const V4l2Fd& fd, std::uint32_t bufferType, std::uint32_t fourcc);
};

} // namespace avicap
