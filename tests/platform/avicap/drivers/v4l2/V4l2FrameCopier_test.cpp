// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/v4l2/V4l2FrameCopier.h"

#include "platform/avicap/drivers/v4l2/V4l2Formats.h"
#include "support/avicap/base/Succeeded.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

using testing_support::succeeded;
using testing_support::whyFailed;

// Checks how V4l2FrameCopier turns a device's buffer into a Frame, guided by the v4l2_pix_format
// it is constructed with. The layout cases build a padded buffer and the tight bytes expected from
// it out of one list of planes, then compare the copy with the latter. Further tests cover the
// chroma order of YV12, JPEG data kept as it is, and a frame that is filled twice. The colorimetry
// cases map the format's colour fields to FFmpeg's values. Frames are often filled beforehand with
// other values, so a field the copier forgets to write shows up.
struct Plane
{
    // The bytes that belong to the picture, at most the stride. A 5 pixel wide RGB24 row has 5 * 3
    // = 15 of them in a stride of 16.
    std::size_t rowBytes;
    std::size_t rows;
    std::size_t stride; // as the device lays it out
};

struct LayoutCase
{
    const char* name;
    std::uint32_t fourcc;
    AVPixelFormat expected;
    std::uint32_t width;
    std::uint32_t height;
    // Goes into the format as it is. With 0 the row length has to follow from the width, as in the
    // grey case, where 6 pixels make rows of 6 bytes.
    std::uint32_t bytesPerLine;
    // In the order they lie in the buffer; the expected frame has them in the same order.
    std::vector<Plane> planes;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failed case;
// without it the struct would be shown as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name << ": " << avicap::V4l2Formats::fourccText(c.fourcc) << " " << c.width << "x"
        << c.height << ", " << c.bytesPerLine << " bytes per line, " << c.planes.size()
        << " plane(s)";
}

class V4l2FrameCopierLayoutTest : public testing::TestWithParam<LayoutCase>
{
};

// Ends with a buffer that stops one byte before the last row's picture does. For YuyvPadded the
// device holds 3 * 24 = 72 bytes and the last row's pixels end at byte 2 * 24 + 16 = 64, so 63
// bytes must be refused.
TEST_P(V4l2FrameCopierLayoutTest, RemovesTheDevicesRowPaddingFromEveryPlane)
{
    const LayoutCase& c = GetParam();
    std::vector<std::uint8_t> device;
    std::vector<std::uint8_t> tight;
    std::uint8_t value = 1;
    for (const Plane& plane : c.planes)
        for (std::size_t row = 0; row < plane.rows; ++row)
            for (std::size_t column = 0; column < plane.stride; ++column) {
                const bool padding = column >= plane.rowBytes;
                // Picture bytes run from 1 to 200 and then start again, so they never equal the
                // padding value 0xEE (238). Padding left in the frame therefore cannot pass for
                // picture data.
                device.push_back(padding ? 0xEE : value);
                if (!padding)
                    tight.push_back(value);
                // Advances over padding too, so the values jump at the end of a padded row and a
                // copy from the wrong offset does not match.
                value = static_cast<std::uint8_t>(value % 200 + 1);
            }
    // Zeroed first, so the fields not set below, such as priv, are 0.
    v4l2_pix_format format{};
    format.pixelformat = c.fourcc;
    format.width = c.width;
    format.height = c.height;
    format.bytesperline = c.bytesPerLine;
    const avicap::V4l2FrameCopier copier(format);

    ASSERT_TRUE(copier.plausible(device.data(), device.size()));
    avicap::Frame copied;
    ASSERT_TRUE(succeeded(copier.copy(device.data(), device.size(), copied)));
    const avicap::Frame* frame = &copied;
    EXPECT_FALSE(frame->jpeg);
    EXPECT_EQ(frame->pixelFormat, c.expected);
    EXPECT_EQ(frame->data, tight);

    // One byte short of the last row is no picture.
    EXPECT_FALSE(copier.plausible(device.data(), device.size() - c.planes.back().stride +
                                                     c.planes.back().rowBytes - 1));
}

// Chroma strides follow from the luma stride. Planar YUV420 with 12 bytes per line has chroma rows
// of 6, half of it, while NV12 and NV21 keep the full 16, because Cb and Cr share a row. All three
// have half as many chroma rows as luma rows.
INSTANTIATE_TEST_SUITE_P(
    Formats, V4l2FrameCopierLayoutTest,
    testing::Values(
        LayoutCase{"YuyvTight", V4L2_PIX_FMT_YUYV, AV_PIX_FMT_YUYV422, 8, 3, 16, {{16, 3, 16}}},
        LayoutCase{"YuyvPadded", V4L2_PIX_FMT_YUYV, AV_PIX_FMT_YUYV422, 8, 3, 24, {{16, 3, 24}}},
        LayoutCase{"Rgb24Padded", V4L2_PIX_FMT_RGB24, AV_PIX_FMT_RGB24, 5, 2, 16, {{15, 2, 16}}},
        LayoutCase{"Yuv420Padded",
                   V4L2_PIX_FMT_YUV420,
                   AV_PIX_FMT_YUV420P,
                   8,
                   4,
                   12,
                   {{8, 4, 12}, {4, 2, 6}, {4, 2, 6}}},
        LayoutCase{
            "Nv12Padded", V4L2_PIX_FMT_NV12, AV_PIX_FMT_NV12, 8, 4, 16, {{8, 4, 16}, {8, 2, 16}}},
        LayoutCase{
            "Nv21Padded", V4L2_PIX_FMT_NV21, AV_PIX_FMT_NV21, 8, 4, 16, {{8, 4, 16}, {8, 2, 16}}},
        LayoutCase{
            "GreyNoBytesPerLine", V4L2_PIX_FMT_GREY, AV_PIX_FMT_GRAY8, 6, 2, 0, {{6, 2, 6}}}),
    [](const auto& info) { return std::string(info.param.name); });

// YV12 keeps Cr before Cb: the frame has them in YU12's order, as FFmpeg's planar 4:2:0.
TEST(V4l2FrameCopierTest, Yv12ComesWithItsChromaPlanesInYu12sOrder)
{
    // The stride of 6 is for luma; each chroma plane uses half of it, 3. The buffer is thus 2 * 6
    // + 3 + 3 = 18 bytes.
    v4l2_pix_format format{};
    format.pixelformat = V4L2_PIX_FMT_YVU420;
    format.width = 4;
    format.height = 2;
    format.bytesperline = 6;
    // Y rows padded to 6, then Cr (2 bytes, padded to 3), then Cb.
    const std::vector<std::uint8_t> device{1, 2,    3,    4,  0xEE, 0xEE, 5,  6,  7,
                                           8, 0xEE, 0xEE, 30, 31,   0xEE, 20, 21, 0xEE};
    const avicap::V4l2FrameCopier copier(format);
    ASSERT_TRUE(copier.plausible(device.data(), device.size()));
    avicap::Frame frame;
    ASSERT_TRUE(succeeded(copier.copy(device.data(), device.size(), frame)));
    EXPECT_EQ(frame.pixelFormat, AV_PIX_FMT_YUV420P);
    // Cb (20, 21) now stands before Cr (30, 31), the reverse of the buffer, and the padding is
    // gone.
    EXPECT_EQ(frame.data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 30, 31}));
}

TEST(V4l2FrameCopierTest, JpegIsTheBuffersBytesAsTheyAre)
{
    // No bytesperline is given: compressed data has no rows to take apart.
    v4l2_pix_format format{};
    format.pixelformat = V4L2_PIX_FMT_MJPEG;
    format.width = 640;
    format.height = 480;
    const avicap::V4l2FrameCopier copier(format);
    // Start and end markers with filler between them. It is no decodable picture, so the test also
    // shows that copying does not decode.
    const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x12, 0x34, 0xFF, 0xD9};
    ASSERT_TRUE(copier.plausible(jpeg.data(), jpeg.size()));
    avicap::Frame copied;
    ASSERT_TRUE(succeeded(copier.copy(jpeg.data(), jpeg.size(), copied)));
    const avicap::Frame* frame = &copied;
    EXPECT_TRUE(frame->jpeg);
    EXPECT_EQ(frame->pixelFormat, AV_PIX_FMT_NONE);
    // The size can come only from the format, as these bytes carry none.
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);
    EXPECT_EQ(frame->data, jpeg);
    // One byte further on the data no longer begins with the start marker FF D8, so it is not
    // taken for a JPEG.
    EXPECT_FALSE(copier.plausible(jpeg.data() + 1, jpeg.size() - 1));
}

TEST(V4l2FrameCopierTest, AFrameFilledAgainHoldsOnlyTheNewPicture)
{
    v4l2_pix_format jpegFormat{};
    jpegFormat.pixelformat = V4L2_PIX_FMT_MJPEG;
    jpegFormat.width = 4;
    jpegFormat.height = 2;
    // Much longer than the 8 bytes of the raw picture that follows, so anything left over from it
    // would show in the frame's data.
    std::vector<std::uint8_t> jpeg(100, 0x55);
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    avicap::Frame frame;
    ASSERT_TRUE(
        succeeded(avicap::V4l2FrameCopier(jpegFormat).copy(jpeg.data(), jpeg.size(), frame)));

    // A raw format of the same size, copied into the frame that still holds the JPEG: the flag,
    // the pixel format and the data all have to be replaced.
    v4l2_pix_format rawFormat{};
    rawFormat.pixelformat = V4L2_PIX_FMT_GREY;
    rawFormat.width = 4;
    rawFormat.height = 2;
    rawFormat.bytesperline = 6;
    const std::vector<std::uint8_t> padded{1, 2, 3, 4, 0xEE, 0xEE, 5, 6, 7, 8, 0xEE, 0xEE};
    ASSERT_TRUE(
        succeeded(avicap::V4l2FrameCopier(rawFormat).copy(padded.data(), padded.size(), frame)));
    EXPECT_FALSE(frame.jpeg);
    EXPECT_EQ(frame.pixelFormat, AV_PIX_FMT_GRAY8);
    EXPECT_EQ(frame.data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

    // Too few bytes: an error, and the caller's frame is of no use (it is not handed out).
    EXPECT_EQ(whyFailed(avicap::V4l2FrameCopier(rawFormat).copy(padded.data(), 11, frame)),
              "The frame holds 11 bytes, too few for 4x2");
}

TEST(V4l2FrameCopierTest, OffersOnlyFormatsItCanDeliver)
{
    // Both JPEG codes count as supported, beside packed and planar raw formats.
    for (std::uint32_t fourcc : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_JPEG,
                                 V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_YUV420})
        EXPECT_TRUE(avicap::V4l2FrameCopier::supported(fourcc)) << fourcc;
    // H.264 video, 10-bit Bayer data and depth maps have to be turned down, so that a camera's
    // list does not offer them.
    for (std::uint32_t fourcc : {V4L2_PIX_FMT_H264, V4L2_PIX_FMT_SGRBG10, V4L2_PIX_FMT_Z16})
        EXPECT_FALSE(avicap::V4l2FrameCopier::supported(fourcc)) << fourcc;
}

} // namespace

namespace {

// The first fields go into the format as V4L2 codes; space and range are what the frame must then
// say in FFmpeg's terms.
struct ColorimetryCase
{
    const char* name;
    std::uint32_t fourcc;
    std::uint32_t colorspace;
    std::uint32_t ycbcrEnc;
    std::uint32_t quantization;
    bool extended; // priv says the fields after it are there
    AVColorSpace space;
    AVColorRange range;
};

void PrintTo(const ColorimetryCase& c, std::ostream* os)
{
    *os << c.name;
}

class V4l2FrameCopierColorimetryTest : public testing::TestWithParam<ColorimetryCase>
{
};

// Copies the same buffer twice into one frame: first with the format's own colorimetry, then with
// a copier told that the pictures are converted. The second copy must erase what the first one
// wrote.
TEST_P(V4l2FrameCopierColorimetryTest, EveryRawFrameCarriesTheFormatsColorimetry)
{
    const ColorimetryCase& c = GetParam();
    v4l2_pix_format format{};
    format.pixelformat = c.fourcc;
    format.width = 4;
    format.height = 2;
    format.colorspace = c.colorspace;
    // V4L2 gives ycbcr_enc and quantization a meaning only when priv holds this magic value. With
    // 0 the copier must work from the colorspace alone.
    format.priv = c.extended ? V4L2_PIX_FMT_PRIV_MAGIC : 0;
    format.ycbcr_enc = c.ycbcrEnc;
    format.quantization = c.quantization;
    const avicap::V4l2FrameCopier copier(format);
    // More than any case needs: the largest 4x2 picture here, RGB24, takes 4 * 2 * 3 = 24 bytes.
    // Spare bytes at the end are accepted.
    const std::vector<std::uint8_t> buffer(64, 0x80);

    // The frame filled before held another camera's colorimetry.
    avicap::Frame frame;
    // Values that differ from what the cases expect in the space, so an untouched field is
    // noticed.
    frame.colorSpace = AVCOL_SPC_BT2020_CL;
    frame.colorRange = AVCOL_RANGE_JPEG;
    ASSERT_TRUE(succeeded(copier.copy(buffer.data(), buffer.size(), frame)));
    EXPECT_EQ(frame.colorSpace, c.space);
    EXPECT_EQ(frame.colorRange, c.range);

    // libv4l2's own conversions say nothing of theirs.
    const avicap::V4l2FrameCopier converted(format, true);
    ASSERT_TRUE(succeeded(converted.copy(buffer.data(), buffer.size(), frame)));
    EXPECT_EQ(frame.colorSpace, AVCOL_SPC_UNSPECIFIED);
    EXPECT_EQ(frame.colorRange, AVCOL_RANGE_UNSPECIFIED);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, V4l2FrameCopierColorimetryTest,
    testing::Values(
        ColorimetryCase{"Rec709Defaults", V4L2_PIX_FMT_YUYV, V4L2_COLORSPACE_REC709,
                        V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, true, AVCOL_SPC_BT709,
                        AVCOL_RANGE_MPEG},
        ColorimetryCase{"Rec709FullGiven", V4L2_PIX_FMT_UYVY, V4L2_COLORSPACE_REC709,
                        V4L2_YCBCR_ENC_709, V4L2_QUANTIZATION_FULL_RANGE, true, AVCOL_SPC_BT709,
                        AVCOL_RANGE_JPEG},
        ColorimetryCase{"Rec709Xv709", V4L2_PIX_FMT_NV12, V4L2_COLORSPACE_REC709,
                        V4L2_YCBCR_ENC_XV709, V4L2_QUANTIZATION_DEFAULT, true, AVCOL_SPC_BT709,
                        AVCOL_RANGE_MPEG},
        ColorimetryCase{"SrgbDefaults", V4L2_PIX_FMT_YUYV, V4L2_COLORSPACE_SRGB,
                        V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, true,
                        AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG},
        ColorimetryCase{"JpegDefaults", V4L2_PIX_FMT_YUV420, V4L2_COLORSPACE_JPEG,
                        V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, true,
                        AVCOL_SPC_SMPTE170M, AVCOL_RANGE_JPEG},
        ColorimetryCase{"Smpte240m", V4L2_PIX_FMT_YVYU, V4L2_COLORSPACE_SMPTE240M,
                        V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, true,
                        AVCOL_SPC_SMPTE240M, AVCOL_RANGE_MPEG},
        ColorimetryCase{"Bt2020ConstantLuminance", V4L2_PIX_FMT_YUV422P, V4L2_COLORSPACE_BT2020,
                        V4L2_YCBCR_ENC_BT2020_CONST_LUM, V4L2_QUANTIZATION_DEFAULT, true,
                        AVCOL_SPC_BT2020_CL, AVCOL_RANGE_MPEG},
        ColorimetryCase{"DciP3", V4L2_PIX_FMT_YUYV, V4L2_COLORSPACE_DCI_P3, V4L2_YCBCR_ENC_DEFAULT,
                        V4L2_QUANTIZATION_DEFAULT, true, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
        // An older driver: the fields after priv hold whatever was there.
        ColorimetryCase{"Rec709WithoutTheExtendedFields", V4L2_PIX_FMT_YUYV, V4L2_COLORSPACE_REC709,
                        V4L2_YCBCR_ENC_601, V4L2_QUANTIZATION_FULL_RANGE, false, AVCOL_SPC_BT709,
                        AVCOL_RANGE_MPEG},
        ColorimetryCase{"NothingSaid", V4L2_PIX_FMT_YUYV, V4L2_COLORSPACE_DEFAULT,
                        V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT, true,
                        AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED},
        ColorimetryCase{"OnlyTheRangeSaid", V4L2_PIX_FMT_YUYV, V4L2_COLORSPACE_DEFAULT,
                        V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_FULL_RANGE, true,
                        AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG},
        ColorimetryCase{"RgbHasNone", V4L2_PIX_FMT_RGB24, V4L2_COLORSPACE_REC709,
                        V4L2_YCBCR_ENC_709, V4L2_QUANTIZATION_LIM_RANGE, true,
                        AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED},
        ColorimetryCase{"GreyHasNone", V4L2_PIX_FMT_GREY, V4L2_COLORSPACE_REC709,
                        V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_LIM_RANGE, true,
                        AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED}),
    [](const testing::TestParamInfo<ColorimetryCase>& info) {
        // GoogleTest accepts letters, digits and underscores here and needs a different name for
        // each case.
        return std::string(info.param.name);
    });

// The format names Rec. 709 and the frame already holds matching values, yet both must end up
// unspecified: for a JPEG the format's fields are not passed on.
TEST(V4l2FrameCopierTest, AJpegFrameCarriesNoColorimetry)
{
    v4l2_pix_format format{};
    format.pixelformat = V4L2_PIX_FMT_MJPEG;
    format.width = 4;
    format.height = 2;
    format.colorspace = V4L2_COLORSPACE_REC709;
    avicap::Frame frame;
    frame.colorSpace = AVCOL_SPC_BT709;
    frame.colorRange = AVCOL_RANGE_MPEG;
    // Just the start and end markers, which is enough for copy() to accept the data.
    const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xD9};
    ASSERT_TRUE(succeeded(avicap::V4l2FrameCopier(format).copy(jpeg.data(), jpeg.size(), frame)));
    EXPECT_EQ(frame.colorSpace, AVCOL_SPC_UNSPECIFIED);
    EXPECT_EQ(frame.colorRange, AVCOL_RANGE_UNSPECIFIED);
}

} // namespace
