// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/V4l2FrameDecoder.h"

#include "platform/avicap/V4l2Formats.h"
#include "support/avicap/Succeeded.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

using testing_support::succeeded;

// Checks the decoder that turns a device buffer into a new frame: raw pictures lose their row
// padding, JPEG data is kept as it is. Each decoding test builds a decoder from a v4l2_pix_format,
// asks whether the buffer is plausible and then decodes it, getting back a result that holds the
// frame on success. A table of plane layouts drives the raw formats, and a last test asks which
// formats are supported at all.
struct Plane
{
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
    // Only the first plane's stride; those of later planes are derived from it. With 0 the rows
    // are taken as unpadded.
    std::uint32_t bytesPerLine;
    std::vector<Plane> planes;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name << ": " << avicap::V4l2Formats::fourccText(c.fourcc) << " " << c.width << "x"
        << c.height << ", " << c.bytesPerLine << " bytes per line, " << c.planes.size()
        << " plane(s)";
}

class V4l2FrameDecoderLayoutTest : public testing::TestWithParam<LayoutCase>
{
};

// The plane table yields both the input and the expected output, so the test holds no stride
// arithmetic of its own to match the decoder's.
TEST_P(V4l2FrameDecoderLayoutTest, RemovesTheDevicesRowPaddingFromEveryPlane)
{
    const LayoutCase& c = GetParam();
    std::vector<std::uint8_t> device;
    std::vector<std::uint8_t> tight;
    // Stays within 1 to 200, which keeps picture bytes apart from the padding's 0xEE (238).
    std::uint8_t value = 1;
    for (const Plane& plane : c.planes)
        for (std::size_t row = 0; row < plane.rows; ++row)
            for (std::size_t column = 0; column < plane.stride; ++column) {
                const bool padding = column >= plane.rowBytes;
                device.push_back(padding ? 0xEE : value);
                if (!padding)
                    tight.push_back(value);
                // Counts on through the padding, so neighbouring rows differ: in Rgb24Padded row 0
                // holds 1 to 15 and row 1 starts at 17.
                value = static_cast<std::uint8_t>(value % 200 + 1);
            }
    v4l2_pix_format format{};
    format.pixelformat = c.fourcc;
    format.width = c.width;
    format.height = c.height;
    format.bytesperline = c.bytesPerLine;
    const avicap::V4l2FrameDecoder decoder(format);

    ASSERT_TRUE(decoder.plausible(device.data(), device.size()));
    const auto decoded = decoder.decode(device.data(), device.size());
    ASSERT_TRUE(succeeded(decoded));
    // The first dereference opens the result, which is valid only after the success check above;
    // the frame itself is then reached through a pointer.
    const auto& frame = *decoded;
    EXPECT_FALSE(frame->jpeg);
    EXPECT_EQ(frame->pixelFormat, c.expected);
    EXPECT_EQ(frame->data, tight);

    // One byte short of the last row is no picture.
    EXPECT_FALSE(decoder.plausible(device.data(), device.size() - c.planes.back().stride +
                                                      c.planes.back().rowBytes - 1));
}

// Nv12Padded traced: 4 luma rows and 2 rows of interleaved chroma, each 16 bytes with 8 used, make
// 96 bytes in the buffer and 48 in the frame.
INSTANTIATE_TEST_SUITE_P(
    Formats, V4l2FrameDecoderLayoutTest,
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
            "GreyNoBytesPerLine", V4L2_PIX_FMT_GREY, AV_PIX_FMT_GRAY8, 6, 2, 0, {{6, 2, 6}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(V4l2FrameDecoderTest, JpegIsTheBuffersBytesAsTheyAre)
{
    v4l2_pix_format format{};
    format.pixelformat = V4L2_PIX_FMT_MJPEG;
    format.width = 640;
    format.height = 480;
    const avicap::V4l2FrameDecoder decoder(format);
    // Only the start marker FF D8, a few bytes and the end marker FF D9; no picture could be
    // decoded from them, so success shows the content is passed on unparsed.
    const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x12, 0x34, 0xFF, 0xD9};
    ASSERT_TRUE(decoder.plausible(jpeg.data(), jpeg.size()));
    const auto decoded = decoder.decode(jpeg.data(), jpeg.size());
    ASSERT_TRUE(succeeded(decoded));
    const auto& frame = *decoded;
    EXPECT_TRUE(frame->jpeg);
    EXPECT_EQ(frame->pixelFormat, AV_PIX_FMT_NONE);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);
    EXPECT_EQ(frame->data, jpeg);
    // Skipping the first byte breaks the start marker, which is enough for the buffer to be
    // refused.
    EXPECT_FALSE(decoder.plausible(jpeg.data() + 1, jpeg.size() - 1));
}

TEST(V4l2FrameDecoderTest, OffersOnlyFormatsItCanDeliver)
{
    for (std::uint32_t fourcc : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_JPEG,
                                 V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_YUV420})
        EXPECT_TRUE(avicap::V4l2FrameDecoder::supported(fourcc)) << fourcc;
    // Each is a valid V4L2 format, but compressed video, Bayer data and depth have to be turned
    // down.
    for (std::uint32_t fourcc : {V4L2_PIX_FMT_H264, V4L2_PIX_FMT_SGRBG10, V4L2_PIX_FMT_Z16})
        EXPECT_FALSE(avicap::V4l2FrameDecoder::supported(fourcc)) << fourcc;
}

} // namespace
