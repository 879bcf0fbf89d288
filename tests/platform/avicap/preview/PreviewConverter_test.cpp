// SPDX-License-Identifier: GPL-2.0-or-later
// The preview's conversion: the part of a frame converted alone gives the same pixels as that
// part of the whole frame, in packed, planar and JPEG frames.
#include "platform/avicap/preview/PreviewConverter.h"

#include "platform/avicap/picture/PixelConverter.h"
#include "platform/avicap/picture/TurboJpeg.h"
#include "support/avicap/base/Succeeded.h"
#include "support/avicap/base/TestFrames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstdlib>

using namespace avicap;
using testing_support::succeeded;
using testing_support::whyFailed;

namespace {

Frame inFormat(const Frame& bgr, AVPixelFormat format)
{
    Frame out = bgr;
    out.pixelFormat = format;
    out.data.resize(
        static_cast<std::size_t>(av_image_get_buffer_size(format, bgr.width, bgr.height, 1)));
    std::uint8_t* planes[4] = {};
    int strides[4] = {};
    av_image_fill_arrays(planes, strides, out.data.data(), format, bgr.width, bgr.height, 1);
    const std::uint8_t* src[4] = {bgr.data.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {bgr.width * 3, 0, 0, 0};
    PixelConverter converter;
    EXPECT_TRUE(converter.convert(src, srcStride, AV_PIX_FMT_BGR24, bgr.width, bgr.height, planes,
                                  strides, format, bgr.width, bgr.height));
    return out;
}

int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

} // namespace

TEST(PreviewConverter, APartConvertedAloneMatchesThatPartOfTheWholeFrame)
{
    const Frame bgr = testing_support::bgrFrame(160, 120, 3);
    Frame jpeg;
    jpeg.jpeg = true;
    jpeg.width = 160;
    jpeg.height = 120;
    TurboJpeg encoder;
    ASSERT_TRUE(encoder.compress(bgr.data.data(), 160, 120, 160 * 3, 90, jpeg.data));
    const std::pair<const char*, Frame> frames[] = {
        {"BGR24", bgr},
        {"YUYV", inFormat(bgr, AV_PIX_FMT_YUYV422)},
        {"NV12", inFormat(bgr, AV_PIX_FMT_NV12)},
        {"YUV420P", inFormat(bgr, AV_PIX_FMT_YUV420P)},
        {"JPEG", jpeg},
    };
    for (const auto& [name, frame] : frames) {
        SCOPED_TRACE(name);
        PreviewConverter converter;
        QRect all; // null: the whole frame
        QImage whole;
        ASSERT_TRUE(succeeded(converter.convert(frame, all, std::nullopt, whole)));
        ASSERT_EQ(whole.size(), QSize(160, 120));

        QRect region(33, 17, 50, 40); // odd corner: moved onto the chroma grid
        QImage part;
        ASSERT_TRUE(succeeded(converter.convert(frame, region, std::nullopt, part)));
        EXPECT_TRUE(region.contains(QRect(33, 17, 50, 40)));
        EXPECT_LE(region.width(), 50 + 2 * 16);
        EXPECT_LE(region.height(), 42);
        ASSERT_EQ(part.size(), region.size());
        // Interpolated chroma may differ at the cut itself; inside, a shifted cut would show.
        const QRect inside = region.adjusted(2, 2, -2, -2);
        EXPECT_LE(
            largestDifference(part.copy(inside.translated(-region.topLeft())), whole.copy(inside)),
            2);
    }
}

TEST(PreviewConverter, ScaledTheWholeFrameIsConvertedToTheSizeShown)
{
    const Frame bgr = testing_support::bgrFrame(640, 480, 1);
    PreviewConverter converter;
    QRect region(0, 0, 10, 10);
    QImage image;
    ASSERT_TRUE(succeeded(converter.convert(bgr, region, QSize(320, 240), image)));
    EXPECT_EQ(region, QRect(0, 0, 640, 480));
    EXPECT_EQ(image.size(), QSize(320, 240));
    // The image's pixels are used again for the next frame of the same size.
    const uchar* pixels = image.constBits();
    ASSERT_TRUE(succeeded(converter.convert(bgr, region, QSize(320, 240), image)));
    EXPECT_EQ(image.constBits(), pixels);
}

TEST(PreviewConverter, AFrameShorterThanItsFormatIsRefusedWithTheReason)
{
    Frame frame = testing_support::bgrFrame(64, 48, 0);
    frame.data.resize(100);
    PreviewConverter converter;
    EXPECT_EQ(whyFailed(converter.check(frame)), "The frame holds 100 bytes, 9216 expected");
    QRect region;
    QImage image;
    EXPECT_EQ(whyFailed(converter.convert(frame, region, std::nullopt, image)),
              "The frame holds 100 bytes, 9216 expected");
}

// A camera's damaged JPEG without a frame header, after a good one: the decoder reports a size
// it never read (16 x -635293632 here), which is refused instead of sizing a buffer from it.
TEST(PreviewConverter, AJpegWithoutAFrameHeaderAfterAGoodOneIsRefused)
{
    const Frame bgr = testing_support::bgrFrame(16, 8, 0);
    Frame jpeg;
    jpeg.jpeg = true;
    jpeg.width = 16;
    jpeg.height = 8;
    TurboJpeg encoder;
    ASSERT_TRUE(encoder.compress(bgr.data.data(), 16, 8, 16 * 3, 90, jpeg.data));
    PreviewConverter converter;
    QRect region;
    QImage image;
    ASSERT_TRUE(succeeded(converter.convert(jpeg, region, std::nullopt, image)));

    jpeg.data = {0xFF, 0xD8, 0x28, 0x5F, 0xDA, 0x20, 0x30, 0x20, 0x20, 0x20,
                 0x20, 0x20, 0x20, 0x20, 0x5B, 0xB0, 0x60, 0x00, 0x00};
    region = QRect();
    EXPECT_THAT(whyFailed(converter.convert(jpeg, region, std::nullopt, image)),
                testing::HasSubstr("Cannot read a JPEG picture"));
}
