// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A camera's raw YUV frame made into the planes a baseline JPEG holds: Y, Cb and Cr at 4:2:0, in
// full range and Rec. 601 as JFIF has them, in one pass over the frame and with no RGB between.

#include "platform/avicap/base/Result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace avicap {

struct Frame;

class JpegPlanes
{
public:
    // Raw frames of packed 4:2:2 (YUYV, UYVY, YVYU; of an even width), semi-planar 4:2:0 (NV12,
    // NV21), planar 4:2:0 and 4:2:2.
    static bool takes(const Frame& frame);

    // The frame's picture at its own size, read with its colorimetry (unspecified: Rec. 601,
    // limited range, as libswscale reads it; the "J" formats full range).
    Result fill(const Frame& frame);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Planes 0 (Y), 1 (Cb) and 2 (Cr); Cb and Cr of (width + 1) / 2 by (height + 1) / 2.
    std::uint8_t* const* planes() { return m_planes; }
    const int* strides() const { return m_strides; }

    // How the values are taken over, in fixed point: Y' = kY (Y - yOffset) plus the two chroma
    // terms, Cb' and Cr' from both chroma values (a matrix other than Rec. 601 mixes them).
    struct Transform
    {
        int yOffset = 16;
        int kY = 2048;                      // / 2048
        int lumaFromCb = 0, lumaFromCr = 0; // / 8192
        int cbFromCb = 8192, cbFromCr = 0;  // / 8192
        int crFromCb = 0, crFromCr = 8192;  // / 8192
        bool operator==(const Transform&) const = default;
    };
    static Transform transformFor(AVColorSpace space, bool fullRange);

private:
    void allocate(int width, int height);

    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_memory;
    std::uint8_t* m_planes[3] = {};
    int m_strides[3] = {};
};

} // namespace avicap
