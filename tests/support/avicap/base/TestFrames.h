// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Frames as drivers deliver them, for the writer's tests.

#include "platform/avicap/base/Frame.h"

#include <cstdint>
#include <ostream>
#include <vector>

class QImage;

namespace testing_support {

// A BGR24 picture whose every byte depends on its position and on seed.
avicap::Frame bgrFrame(int width, int height, int seed);

// A packed YUYV 4:2:2 picture, as many webcams send.
avicap::Frame yuyvFrame(int width, int height, int seed);

// A JPEG picture, as a camera in MJPG mode sends.
avicap::Frame jpegFrame(int width, int height, int seed);

struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// vivid's 75 % colour bars: white, yellow, cyan, green, magenta, red, blue, black.
extern const std::vector<Rgb> ColourBars;

// How a camera turns R'G'B' into Y'CbCr: the luma weights of red and blue, and the range.
struct YuvEncoding
{
    double kr = 0;
    double kb = 0;
    bool fullRange = false;
};
inline constexpr YuvEncoding Bt601Limited{0.299, 0.114, false};
inline constexpr YuvEncoding Bt601Full{0.299, 0.114, true};
inline constexpr YuvEncoding Bt709Limited{0.2126, 0.0722, false};
inline constexpr YuvEncoding Bt2020Limited{0.2627, 0.0593, false};

// Packed YUYV rows of bars, equally wide from left to right, encoded from the standard's
// formulas (not through libswscale).
std::vector<std::uint8_t> yuyvBars(int width, int height, const std::vector<Rgb>& bars,
                                   YuvEncoding encoding);

// The same bars as a raw frame of any of the YUV layouts a camera sends (packed 4:2:2,
// semi-planar and planar 4:2:0, planar 4:2:2), the frame's colorimetry set to space and to the
// encoding's range. Chroma is that of each pair's (or 2x2 cell's) first pixel.
avicap::Frame yuvBarsFrame(AVPixelFormat format, int width, int height,
                           const std::vector<Rgb>& bars, YuvEncoding encoding, AVColorSpace space);

// The colour at the middle of bar index of count across a packed 24-bit RGB picture.
Rgb barCentre(const std::vector<std::uint8_t>& rgb, int width, int height, int index, int count);

// The largest difference of one channel between two colours.
int difference(const Rgb& a, const Rgb& b);

// Any picture as packed RGB24 rows, without padding: what barCentre reads.
std::vector<std::uint8_t> rgb24Rows(const QImage& image);

} // namespace testing_support
