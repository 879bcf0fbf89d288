// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One picture as a capture driver delivers it: raw pixels in an FFmpeg pixel format, or one
// complete JPEG picture as a camera sent it.

#include <chrono>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace avicap {

struct Frame
{
    int width = 0;
    int height = 0;
    // Raw frames: the planes laid out one after the other as av_image_fill_arrays() with
    // alignment 1 gives them. JPEG frames: AV_PIX_FMT_NONE and jpeg set.
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    bool jpeg = false;
    // How a raw YUV frame's values stand for colours, as the camera reported it. Unspecified for
    // frames that come without it, which are converted as before: Rec. 601, limited range.
    AVColorSpace colorSpace = AVCOL_SPC_UNSPECIFIED;
    AVColorRange colorRange = AVCOL_RANGE_UNSPECIFIED;
    std::vector<std::uint8_t> data;
    std::uint64_t sequence = 0; // counts the frames the driver produced since it connected
    std::chrono::system_clock::time_point captured{};
};

} // namespace avicap
