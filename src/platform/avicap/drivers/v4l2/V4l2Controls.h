// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The picture controls of a device for the source dialog (brightness, contrast, saturation,
// exposure...): the user and camera controls it enables that a slider, a box or a menu can set.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/CaptureDriver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace avicap {

class V4l2Fd;

class V4l2Controls
{
public:
    static std::vector<PictureControl> query(const V4l2Fd& fd);
    static Result set(const V4l2Fd& fd, std::uint32_t id, int value);
};

} // namespace avicap
