// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a camera's picture may be: a size the recording can take, and, for a JPEG the camera sent,
// a whole picture (start and end markers, headers TurboJPEG reads). A smaller picture is a fault
// of the camera; a larger one would take more memory than a camera may.

#include "platform/avicap/base/Frame.h"
#include "platform/avicap/base/Result.h"
#include "platform/avicap/picture/TurboJpeg.h"

#include <cstddef>
#include <cstdint>

struct AVFrame;

namespace avicap {

class NetworkPicture
{
public:
    static constexpr int MinSide = 32;
    static constexpr int MaxSide = 8192;
    static constexpr long long MaxPixels = 4096LL * 3072;
    // A JPEG larger than this is no camera's picture (a 4096x3072 one at quality 100 is ~8 MB).
    static constexpr std::size_t MaxJpegBytes = 16u << 20;

    static Result checkSize(int width, int height);
    // The JPEG's size when it is a whole picture of a size the recording can take.
    static Expected<JpegSize> checkJpeg(TurboJpeg& turbo, const std::uint8_t* data,
                                        std::size_t size);
    // A decoded picture as a raw frame: its planes one after the other, FFmpeg's deprecated
    // full-range formats as their plain ones with the range beside.
    static Result copyDecoded(const AVFrame& decoded, Frame& frame);
};

} // namespace avicap
