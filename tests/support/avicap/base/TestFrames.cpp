// SPDX-License-Identifier: GPL-2.0-or-later
#include "TestFrames.h"

#include "platform/avicap/picture/TurboJpeg.h"

#include <QImage>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {

// The same arguments give the same bytes, and the seed shifts the channels by different amounts
// (7, 13 and 1), so frames of neighbouring seeds differ. Values wrap at 256: blue at x = 130 with
// seed 0 is 260, stored as 4.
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
            p[0] = static_cast<std::uint8_t>(x * 2 + seed * 7);
            p[1] = static_cast<std::uint8_t>(y * 3 + seed * 13);
            // Red is a pattern of 8x8 blocks, with steps of 40 from one block to the next.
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
    // Odd bytes are chroma, and 128 is neutral, so the picture is grey. Even bytes are luma, a
    // ramp that stays within 16 to 235 and starts again after 220 pixels.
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
    // Rows of the raw picture are width * 3 bytes, without padding. A failure throws, so that no
    // test goes on with an empty frame.
    if (!jpeg.compress(raw.data.data(), width, height, width * 3, 90, frame.data))
        throw std::runtime_error("cannot make a JPEG test frame");
    frame.sequence = static_cast<std::uint64_t>(seed);
    return frame;
}

// 191 is 75 % of 255, rounded. From left to right: grey, yellow, cyan, green, magenta, red, blue,
// black.
const std::vector<Rgb> ColourBars{{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                  {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};

// Works out one row and repeats it, as the bars do not change from top to bottom. The width must
// be even: each step writes the four bytes of two pixels.
std::vector<std::uint8_t> yuyvBars(int width, int height, const std::vector<Rgb>& bars,
                                   YuvEncoding encoding)
{
    // The three weights add up to 1, so white has a luma of exactly 1 and greys have no chroma.
    const double kg = 1 - encoding.kr - encoding.kb;
    // Limited range puts luma at 16 to 235 and chroma at 16 to 240; full range uses 0 to 255.
    const double yScale = encoding.fullRange ? 255 : 219;
    const double yOffset = encoding.fullRange ? 0 : 16;
    const double cScale = encoding.fullRange ? 255 : 224;
    auto clamp = [](double v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    };
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 2);
    for (int x = 0; x < width; x += 2) {
        // The bar by whole-number division: with 8 bars on a width of 16, x = 6 gives 6 * 8 / 16 =
        // 3. The pair takes the colour of its left pixel.
        const Rgb& c = bars[static_cast<std::size_t>(x) * bars.size() / width];
        const double r = c.r / 255.0;
        const double g = c.g / 255.0;
        const double b = c.b / 255.0;
        const double y = encoding.kr * r + kg * g + encoding.kb * b;
        // The divisor brings cb into -0.5 to 0.5: pure blue has y = kb, so (1 - kb) / (2 * (1 -
        // kb)) = 0.5. That is 128 + 112 = 240 in limited range; in full range 255.5 is clamped to
        // 255. cr works the same way with red.
        const double cb = (b - y) / (2 * (1 - encoding.kb));
        const double cr = (r - y) / (2 * (1 - encoding.kr));
        std::uint8_t* p = &row[static_cast<std::size_t>(x) * 2];
        // Grey 191 in limited range: 16 + 219 * 0.749 is about 180, with both chroma values at
        // 128.
        p[0] = p[2] = clamp(yOffset + yScale * y);
        p[1] = clamp(128 + cScale * cb);
        p[3] = clamp(128 + cScale * cr);
    }
    std::vector<std::uint8_t> picture;
    picture.reserve(row.size() * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        picture.insert(picture.end(), row.begin(), row.end());
    return picture;
}

// Works out luma and chroma once for each column, then lays them out as the format wants. The
// encoding decides the numbers; space is just noted in the frame, so the caller has to pass a pair
// that belongs together, or on purpose one that does not.
avicap::Frame yuvBarsFrame(AVPixelFormat format, int width, int height,
                           const std::vector<Rgb>& bars, YuvEncoding encoding, AVColorSpace space)
{
    // Each column's values, from the packed YUYV row of the bars (even widths) or by hand.
    const double kg = 1 - encoding.kr - encoding.kb;
    const double yScale = encoding.fullRange ? 255 : 219;
    const double yOffset = encoding.fullRange ? 0 : 16;
    const double cScale = encoding.fullRange ? 255 : 224;
    auto clamp = [](double v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    };
    std::vector<std::uint8_t> ys(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> cbs(ys.size());
    std::vector<std::uint8_t> crs(ys.size());
    for (int x = 0; x < width; ++x) {
        const Rgb& c = bars[static_cast<std::size_t>(x) * bars.size() / width];
        const double r = c.r / 255.0;
        const double g = c.g / 255.0;
        const double b = c.b / 255.0;
        const double y = encoding.kr * r + kg * g + encoding.kb * b;
        ys[x] = clamp(yOffset + yScale * y);
        cbs[x] = clamp(128 + cScale * (b - y) / (2 * (1 - encoding.kb)));
        crs[x] = clamp(128 + cScale * (r - y) / (2 * (1 - encoding.kr)));
    }
    avicap::Frame frame;
    frame.width = width;
    frame.height = height;
    frame.pixelFormat = format;
    frame.colorSpace = space;
    frame.colorRange = encoding.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // An alignment of 1 means rows without padding. A negative size is FFmpeg's error code and
    // must not reach resize().
    const int size = av_image_get_buffer_size(format, width, height, 1);
    if (size < 0)
        throw std::invalid_argument("no such picture");
    frame.data.resize(static_cast<std::size_t>(size));
    std::uint8_t* planes[4] = {};
    int lines[4] = {};
    // Only sets pointers into frame.data and copies nothing, so the data must not be resized while
    // planes is in use.
    av_image_fill_arrays(planes, lines, frame.data.data(), format, width, height, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Two neighbouring pixels share one chroma sample, taken from the left one: x = 5
            // gives pair 2 and first 4.
            const int pair = x / 2;
            const int first = pair * 2;
            std::uint8_t* row = planes[0] + static_cast<std::ptrdiff_t>(y) * lines[0];
            switch (format) {
            case AV_PIX_FMT_YUYV422:
            case AV_PIX_FMT_YVYU422:
            case AV_PIX_FMT_UYVY422: {
                const bool lumaFirst = format != AV_PIX_FMT_UYVY422;
                const bool crFirst = format == AV_PIX_FMT_YVYU422;
                row[2 * x + (lumaFirst ? 0 : 1)] = ys[x];
                // Even pixels carry Cb and odd ones Cr, the other way round for YVYU. In YUYV, x =
                // 4 writes luma to byte 8 and Cb to byte 9, x = 5 luma to 10 and Cr to 11.
                row[2 * x + (lumaFirst ? 1 : 0)] =
                    (x % 2 == 0) != crFirst ? cbs[first] : crs[first];
                break;
            }
            case AV_PIX_FMT_NV12:
            case AV_PIX_FMT_NV21: {
                row[x] = ys[x];
                // One chroma row serves two picture rows. It is written twice with the same
                // values, since the columns do not change with y.
                std::uint8_t* chroma =
                    planes[1] + static_cast<std::ptrdiff_t>(y / 2) * lines[1] + 2 * pair;
                const bool crFirst = format == AV_PIX_FMT_NV21;
                chroma[crFirst ? 1 : 0] = cbs[first];
                chroma[crFirst ? 0 : 1] = crs[first];
                break;
            }
            default: { // planar, 4:2:0 or 4:2:2
                row[x] = ys[x];
                // 4:2:0 has half as many chroma rows, 4:2:2 as many as luma. A format with another
                // layout, such as 4:4:4, needs a case of its own.
                const int chromaRow =
                    format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P ? y / 2 : y;
                planes[1][static_cast<std::ptrdiff_t>(chromaRow) * lines[1] + pair] = cbs[first];
                planes[2][static_cast<std::ptrdiff_t>(chromaRow) * lines[2] + pair] = crs[first];
                break;
            }
            }
        }
    return frame;
}

Rgb barCentre(const std::vector<std::uint8_t>& rgb, int width, int height, int index, int count)
{
    // The middle of the bar, away from the edges that scaling or compression blur: with 8 bars on
    // 640 pixels, bar 0 is read at 40 and bar 7 at 15 * 640 / 16 = 600.
    const int x = (2 * index + 1) * width / (2 * count);
    const std::size_t at = (static_cast<std::size_t>(height / 2) * width + x) * 3;
    // A picture that is too small or empty gives a colour at least 255 away from a real one in
    // each channel, so a comparison with a small tolerance fails.
    if (at + 2 >= rgb.size())
        return {-255, -255, -255};
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// The largest gap of the three channels, not their sum, so a tolerance holds for each channel by
// itself.
int difference(const Rgb& a, const Rgb& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

std::vector<std::uint8_t> rgb24Rows(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(rgb.width()) * rgb.height() * 3);
    // Copied row by row, as QImage pads its lines to multiples of 4 bytes: a width of 5 has 15
    // bytes of pixels in a line of 16.
    for (int y = 0; y < rgb.height(); ++y)
        rows.insert(rows.end(), rgb.constScanLine(y), rgb.constScanLine(y) + rgb.width() * 3);
    return rows;
}

} // namespace testing_support
