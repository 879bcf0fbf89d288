#pragma once
// The pictures a device offers, for the format dialog: every pixel format that can be delivered,
// at every frame size, with the frame rates of each.

#include "platform/avicap/CaptureDriver.h"

#include <vector>

namespace avicap {

class V4l2Fd;

class V4l2Formats
{
public:
    // Sizes a device gives as a range become the common sizes within it, with its extremes.
    static std::vector<VideoFormat> query(const V4l2Fd& fd);
    static std::string fourccText(std::uint32_t fourcc);
};

} // namespace avicap
