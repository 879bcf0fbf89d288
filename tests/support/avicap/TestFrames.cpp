// SPDX-License-Identifier: GPL-2.0-or-later
#include "TestFrames.h"

#include "platform/avicap/TurboJpeg.h"

#include <stdexcept>

namespace testing_support {

// Builds synthetic frames from a size and a seed, so equal arguments give equal pictures and
// another seed gives another picture. The raw makers fill tightly packed buffers by formula, and
// the JPEG maker compresses the BGR picture of the same seed. Each stores the seed as the sequence
// number.
avicap::Frame bgrFrame(int width, int height, int seed)
{
    avicap::Frame frame;
    frame.width = width;
    frame.height = height;
    frame.pixelFormat = AV_PIX_FMT_BGR24;
    frame.data.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &frame.data[(static_cast<std::size_t>(y) * width + x) * 3];
            // Values wrap at 256. For x = 10, y = 8, seed = 1 the bytes are 27, 37 and 81.
            p[0] = static_cast<std::uint8_t>(x * 2 + seed * 7);
            p[1] = static_cast<std::uint8_t>(y * 3 + seed * 13);
            p[2] = static_cast<std::uint8_t>((x / 8 + y / 8) * 40 + seed);
        }
    frame.sequence = static_cast<std::uint64_t>(seed);
    return frame;
}

avicap::Frame yuyvFrame(int width, int height, int seed)
{
    avicap::Frame frame;
    frame.width = width;
    frame.height = height;
    frame.pixelFormat = AV_PIX_FMT_YUYV422;
    frame.data.resize(static_cast<std::size_t>(width) * height * 2);
    // Odd bytes are chroma, 128 for grey; even bytes are luma from 16 to 235.
    for (std::size_t i = 0; i < frame.data.size(); ++i)
        frame.data[i] = static_cast<std::uint8_t>(i % 2 ? 128 : (i / 2 + seed) % 220 + 16);
    frame.sequence = static_cast<std::uint64_t>(seed);
    return frame;
}

avicap::Frame jpegFrame(int width, int height, int seed)
{
    const avicap::Frame raw = bgrFrame(width, height, seed);
    avicap::Frame frame;
    frame.width = width;
    frame.height = height;
    frame.jpeg = true;
    avicap::TurboJpeg jpeg;
    if (!jpeg.compress(raw.data.data(), width, height, width * 3, 90, frame.data))
        throw std::runtime_error("cannot make a JPEG test frame");
    frame.sequence = static_cast<std::uint64_t>(seed);
    return frame;
}

} // namespace testing_support
