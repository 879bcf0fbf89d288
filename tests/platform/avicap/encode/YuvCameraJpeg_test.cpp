// SPDX-License-Identifier: GPL-2.0-or-later
// A YUV camera's frame to Motion JPEG through JPEG's own planes, with no RGB between: colour bars
// of every layout a camera sends, in Rec. 601, Rec. 709 and BT.2020, limited and full range,
// decode in their colours; the planes hold the standards' values to within a step, in the
// vector part of a row and in its tail; the stamp looks as it does on a BGR picture.
#include "platform/avicap/base/Frame.h"
#include "platform/avicap/encode/FramePipeline.h"
#include "platform/avicap/picture/JpegPlanes.h"
#include "platform/avicap/picture/TurboJpeg.h"
#include "support/avicap/base/TestFrames.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace avicap;
using testing_support::Bt2020Limited;
using testing_support::Bt601Full;
using testing_support::Bt601Limited;
using testing_support::Bt709Limited;
using testing_support::ColourBars;
using testing_support::Rgb;
using testing_support::YuvEncoding;

namespace {

constexpr int Width = 320;
constexpr int Height = 240;
// JPEG's quantisation and chroma subsampling, as for the recordings through BGR.
constexpr int JpegTolerance = 6;

struct Layout
{
    const char* name;
    AVPixelFormat format;
};

const Layout Layouts[] = {
    {"YUYV", AV_PIX_FMT_YUYV422},    {"UYVY", AV_PIX_FMT_UYVY422}, {"YVYU", AV_PIX_FMT_YVYU422},
    {"NV12", AV_PIX_FMT_NV12},       {"NV21", AV_PIX_FMT_NV21},    {"YU12", AV_PIX_FMT_YUV420P},
    {"YUV422P", AV_PIX_FMT_YUV422P},
};

struct Colours
{
    const char* name;
    YuvEncoding encoding; // what the values are
    AVColorSpace space;   // what the frame says; unspecified says nothing of the range either
};

void PrintTo(const Layout& l, std::ostream* os)
{
    *os << l.name;
}

void PrintTo(const Colours& c, std::ostream* os)
{
    *os << c.name;
}

constexpr YuvEncoding Bt709Full{0.2126, 0.0722, true};

const Colours ColourCases[] = {
    {"Rec601Limited", Bt601Limited, AVCOL_SPC_SMPTE170M},
    {"Rec601Full", Bt601Full, AVCOL_SPC_SMPTE170M},
    {"Rec709Limited", Bt709Limited, AVCOL_SPC_BT709},
    {"Rec709Full", Bt709Full, AVCOL_SPC_BT709},
    {"Bt2020Limited", Bt2020Limited, AVCOL_SPC_BT2020_NCL},
    {"NothingSaid", Bt601Limited, AVCOL_SPC_UNSPECIFIED},
};

Frame framed(const Layout& layout, const Colours& colours, int width, int height,
             const std::vector<Rgb>& bars)
{
    Frame frame = testing_support::yuvBarsFrame(layout.format, width, height, bars,
                                                colours.encoding, colours.space);
    if (colours.space == AVCOL_SPC_UNSPECIFIED)
        frame.colorRange = AVCOL_RANGE_UNSPECIFIED;
    frame.captured = std::chrono::system_clock::from_time_t(1711926000);
    return frame;
}

// Decoded to packed RGB, as barCentre reads it.
std::vector<std::uint8_t> decodedRgb(const EncodedChunk& chunk)
{
    std::vector<std::uint8_t> bgr;
    EXPECT_TRUE(TurboJpeg().decompress(chunk.data, chunk.size, bgr));
    for (std::size_t i = 0; i + 2 < bgr.size(); i += 3)
        std::swap(bgr[i], bgr[i + 2]);
    return bgr;
}

std::unique_ptr<FramePipeline> motionJpeg(bool stamp)
{
    FramePipelineSettings settings;
    settings.width = Width;
    settings.height = Height;
    settings.stamp = stamp;
    auto made = FramePipeline::create(settings);
    EXPECT_TRUE(made) << made.error();
    return std::move(made).valueOr(nullptr);
}

using Case = std::tuple<Layout, Colours>;

class YuvCameraToJpeg : public testing::TestWithParam<Case>
{
};

TEST_P(YuvCameraToJpeg, DecodesToTheBarsInTheirColours)
{
    const Layout& layout = std::get<0>(GetParam());
    const Colours& colours = std::get<1>(GetParam());
    const Frame frame = framed(layout, colours, Width, Height, ColourBars);
    ASSERT_TRUE(JpegPlanes::takes(frame));
    auto pipeline = motionJpeg(false);
    ASSERT_TRUE(pipeline);
    const auto chunk = pipeline->encode(frame);
    ASSERT_TRUE(chunk) << chunk.error();
    const std::vector<std::uint8_t> rgb = decodedRgb(*chunk);
    ASSERT_EQ(rgb.size(), std::size_t(Width) * Height * 3);
    const int count = static_cast<int>(ColourBars.size());
    for (int bar = 0; bar < count; ++bar) {
        const Rgb shown = testing_support::barCentre(rgb, Width, Height, bar, count);
        EXPECT_LE(testing_support::difference(shown, ColourBars[bar]), JpegTolerance)
            << "bar " << bar << " is " << shown << ", not " << ColourBars[bar];
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, YuvCameraToJpeg,
                         testing::Combine(testing::ValuesIn(Layouts),
                                          testing::ValuesIn(ColourCases)),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The standard's formulas in floating point: a source's Y'CbCr through R'G'B' into JPEG's.
struct Exact
{
    double y, cb, cr;
};

Exact toJpeg(const YuvEncoding& e, double luma, double cb, double cr)
{
    const double yScale = e.fullRange ? 255 : 219;
    const double cScale = e.fullRange ? 255 : 224;
    const double y = (luma - (e.fullRange ? 0 : 16)) / yScale;
    const double pb = (cb - 128) / cScale;
    const double pr = (cr - 128) / cScale;
    const double r = y + 2 * (1 - e.kr) * pr;
    const double b = y + 2 * (1 - e.kb) * pb;
    const double g = (y - e.kr * r - e.kb * b) / (1 - e.kr - e.kb);
    const double y601 = 0.299 * r + 0.587 * g + 0.114 * b;
    return {255 * y601, 128 + 255 * (b - y601) / 1.772, 128 + 255 * (r - y601) / 1.402};
}

double clamped(double v)
{
    return std::clamp(v, 0.0, 255.0);
}

class JpegPlanesValues : public testing::TestWithParam<Case>
{
};

// 50 or 51 pixels: three blocks of 16 for the vector code, the rest for the scalar tail; an odd
// height for the last row alone (planar and semi-planar pictures also an odd width).
TEST_P(JpegPlanesValues, AreTheStandardsWithinAStepInTheVectorPartAndInTheTail)
{
    // Named, not bound: a lambda below takes them (clang captures no structured binding).
    const Layout& layout = std::get<0>(GetParam());
    const Colours& colours = std::get<1>(GetParam());
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(layout.format);
    const bool packed = (desc->flags & AV_PIX_FMT_FLAG_PLANAR) == 0;
    const int width = packed ? 50 : 51;
    const int height = 7;
    Frame frame = framed(layout, colours, width, height, ColourBars);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(16, 235);
    for (std::uint8_t& byte : frame.data)
        byte = static_cast<std::uint8_t>(value(random));

    std::uint8_t* source[4] = {};
    int lines[4] = {};
    av_image_fill_arrays(source, lines, frame.data.data(), frame.pixelFormat, width, height, 1);
    const bool crFirst = layout.format == AV_PIX_FMT_YVYU422 || layout.format == AV_PIX_FMT_NV21;
    // A pixel's own values as the frame holds them.
    auto at = [&](int x, int y, int& luma, int& cb, int& cr) {
        const int pair = x / 2;
        const int chromaRow = desc->log2_chroma_h == 1 ? y / 2 : y;
        int first = 0;
        int second = 0;
        if (packed) {
            const std::uint8_t* p = source[0] + y * lines[0] + 4 * pair;
            const int lumaAt = layout.format == AV_PIX_FMT_UYVY422 ? 1 : 0;
            luma = p[2 * (x % 2) + lumaAt];
            first = p[1 - lumaAt];
            second = p[3 - lumaAt];
        } else if (desc->nb_components == 3 && av_pix_fmt_count_planes(layout.format) == 2) {
            luma = source[0][y * lines[0] + x];
            first = source[1][chromaRow * lines[1] + 2 * pair];
            second = source[1][chromaRow * lines[1] + 2 * pair + 1];
        } else {
            luma = source[0][y * lines[0] + x];
            first = source[1][chromaRow * lines[1] + pair];
            second = source[2][chromaRow * lines[2] + pair];
        }
        cb = crFirst ? second : first;
        cr = crFirst ? first : second;
    };

    JpegPlanes planes;
    ASSERT_TRUE(planes.fill(frame));
    const YuvEncoding& e = colours.encoding;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int luma = 0, cb = 0, cr = 0;
            at(x, y, luma, cb, cr);
            const double expected = clamped(toJpeg(e, luma, cb, cr).y);
            const int got = planes.planes()[0][y * planes.strides()[0] + x];
            ASSERT_LE(std::abs(got - expected), 1.0)
                << "Y at " << x << "," << y << ": " << got << ", not " << expected;
        }
    for (int y = 0; y < (height + 1) / 2; ++y)
        for (int x = 0; x < (width + 1) / 2; ++x) {
            int luma = 0, cbTop = 0, crTop = 0, cbBottom = 0, crBottom = 0;
            at(2 * x, 2 * y, luma, cbTop, crTop);
            at(2 * x, std::min(2 * y + 1, height - 1), luma, cbBottom, crBottom);
            // 4:2:0 from 4:2:2: the two rows' chroma averaged, rounded up.
            const Exact exact =
                toJpeg(e, 128, (cbTop + cbBottom + 1) / 2, (crTop + crBottom + 1) / 2);
            const int gotCb = planes.planes()[1][y * planes.strides()[1] + x];
            const int gotCr = planes.planes()[2][y * planes.strides()[2] + x];
            ASSERT_LE(std::abs(gotCb - clamped(exact.cb)), 1.0) << "Cb at " << x << "," << y;
            ASSERT_LE(std::abs(gotCr - clamped(exact.cr)), 1.0) << "Cr at " << x << "," << y;
        }
}

const Colours ValueCases[] = {ColourCases[0], ColourCases[1], ColourCases[2], ColourCases[4]};

INSTANTIATE_TEST_SUITE_P(Layouts, JpegPlanesValues,
                         testing::Combine(testing::ValuesIn(Layouts),
                                          testing::ValuesIn(ValueCases)),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The same grey picture, once a YUYV camera's and once BGR, stamped at the same moment: the
// stamp's rows decode alike, the text where it was and as bright.
TEST(YuvCameraStamp, LooksAsOnABgrPicture)
{
    const std::vector<Rgb> grey{{128, 128, 128}};
    const Frame yuyv = framed(Layouts[0], ColourCases[1], Width, Height, grey);
    Frame bgr;
    bgr.width = Width;
    bgr.height = Height;
    bgr.pixelFormat = AV_PIX_FMT_BGR24;
    bgr.data.assign(std::size_t(Width) * Height * 3, 128);
    bgr.captured = yuyv.captured;

    auto planesWay = motionJpeg(true);
    auto bgrWay = motionJpeg(true);
    ASSERT_TRUE(planesWay && bgrWay);
    const auto fromPlanes = planesWay->encode(yuyv);
    const auto fromBgr = bgrWay->encode(bgr);
    ASSERT_TRUE(fromPlanes && fromBgr);
    const std::vector<std::uint8_t> a = decodedRgb(*fromPlanes);
    const std::vector<std::uint8_t> b = decodedRgb(*fromBgr);
    ASSERT_EQ(a.size(), b.size());

    FrameStamp stamp;
    const FrameStamp::Rows rows = stamp.rows(Width, Height, yuyv.captured);
    ASSERT_GT(rows.count, 0);
    long total = 0;
    int largest = 0;
    int bright = 0;
    const std::size_t from = std::size_t(rows.first) * Width * 3;
    const std::size_t to = std::size_t(rows.first + rows.count) * Width * 3;
    for (std::size_t i = from; i < to; ++i) {
        const int d = std::abs(a[i] - b[i]);
        total += d;
        largest = std::max(largest, d);
        bright += a[i] > 200 ? 1 : 0;
    }
    EXPECT_GT(bright, 100) << "no text in the stamp";
    EXPECT_LE(static_cast<double>(total) / static_cast<double>(to - from), 1.0);
    EXPECT_LE(largest, 16);
}

} // namespace
