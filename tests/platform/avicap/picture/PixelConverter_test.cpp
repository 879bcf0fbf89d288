// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/picture/PixelConverter.h"

#include <gmock/gmock.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

struct NarrowCase
{
    AVPixelFormat format;
    int width;
    int height;
};

void PrintTo(const NarrowCase& c, std::ostream* os)
{
    *os << av_get_pix_fmt_name(c.format) << " " << c.width << "x" << c.height;
}

class NarrowPicture : public testing::TestWithParam<NarrowCase>
{
};

// A camera may report a picture a pixel or two wide: converting it writes nothing past the
// target's rows.
TEST_P(NarrowPicture, ConvertsWithinTheTargetRows)
{
    const NarrowCase c = GetParam();
    std::vector<std::uint8_t> source(
        static_cast<std::size_t>(av_image_get_buffer_size(c.format, c.width, c.height, 1)), 0x80);
    std::uint8_t* planes[4] = {};
    int lines[4] = {};
    av_image_fill_arrays(planes, lines, source.data(), c.format, c.width, c.height, 1);

    constexpr std::size_t Canary = 64;
    const int stride = c.width * 4;
    std::vector<std::uint8_t> target(static_cast<std::size_t>(stride * c.height) + Canary, 0x5A);
    std::uint8_t* const targetPlanes[4] = {target.data(), nullptr, nullptr, nullptr};
    const int targetLines[4] = {stride, 0, 0, 0};

    avicap::PixelConverter converter;
    ASSERT_TRUE(converter.convert(planes, lines, c.format, c.width, c.height, targetPlanes,
                                  targetLines, AV_PIX_FMT_RGB32, c.width, c.height));
    EXPECT_THAT(std::vector<std::uint8_t>(target.end() - Canary, target.end()),
                testing::Each(0x5A));
    EXPECT_NE(target.front(), 0x5A); // the picture was written
}

INSTANTIATE_TEST_SUITE_P(
    Formats, NarrowPicture,
    testing::Values(NarrowCase{AV_PIX_FMT_YUV420P, 1, 2}, NarrowCase{AV_PIX_FMT_YUYV422, 2, 3},
                    NarrowCase{AV_PIX_FMT_YUYV422, 1, 1}, NarrowCase{AV_PIX_FMT_NV12, 2, 2},
                    NarrowCase{AV_PIX_FMT_GRAY8, 1, 1}, NarrowCase{AV_PIX_FMT_BGR24, 2, 4},
                    NarrowCase{AV_PIX_FMT_RGB565LE, 3, 1}));

} // namespace

namespace {

using Picture = std::vector<std::uint8_t>;

// YUYV 64x8 whose values sweep the range, converted to BGR24.
Picture toBgr(avicap::PixelConverter& converter, AVColorSpace space, AVColorRange range)
{
    constexpr int Width = 64;
    constexpr int Height = 8;
    Picture yuyv(Width * Height * 2);
    for (std::size_t i = 0; i < yuyv.size(); ++i)
        yuyv[i] = static_cast<std::uint8_t>(i * 37 % 256);
    const std::uint8_t* const src[4] = {yuyv.data(), nullptr, nullptr, nullptr};
    const int srcLines[4] = {Width * 2, 0, 0, 0};
    Picture bgr(Width * Height * 3);
    std::uint8_t* const dst[4] = {bgr.data(), nullptr, nullptr, nullptr};
    const int dstLines[4] = {Width * 3, 0, 0, 0};
    EXPECT_TRUE(converter.convert(src, srcLines, AV_PIX_FMT_YUYV422, Width, Height, dst, dstLines,
                                  AV_PIX_FMT_BGR24, Width, Height, space, range));
    return bgr;
}

TEST(PixelConverterColorimetry, Rec601LimitedGivesTheBytesOfAFrameThatSaysNothing)
{
    avicap::PixelConverter converter;
    const Picture unsaid = toBgr(converter, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED);
    avicap::PixelConverter other;
    EXPECT_EQ(toBgr(other, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG), unsaid);
    EXPECT_EQ(toBgr(other, AVCOL_SPC_BT470BG, AVCOL_RANGE_UNSPECIFIED), unsaid);
    EXPECT_NE(toBgr(other, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG), unsaid);
    EXPECT_NE(toBgr(other, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_JPEG), unsaid);
}

// The converter keeps its libswscale context while sizes and formats stay: a frame of another
// colorimetry must not be read with the one before.
TEST(PixelConverterColorimetry, EachFrameIsReadWithItsOwnColorimetry)
{
    const auto fresh = [](AVColorSpace space, AVColorRange range) {
        avicap::PixelConverter converter;
        return toBgr(converter, space, range);
    };
    const Picture rec601 = fresh(AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED);
    const Picture rec709 = fresh(AVCOL_SPC_BT709, AVCOL_RANGE_MPEG);
    const Picture full709 = fresh(AVCOL_SPC_BT709, AVCOL_RANGE_JPEG);
    const Picture full601 = fresh(AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG);

    avicap::PixelConverter converter;
    EXPECT_EQ(toBgr(converter, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG), full709);
    EXPECT_EQ(toBgr(converter, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED), rec601);
    EXPECT_EQ(toBgr(converter, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG), rec709);
    EXPECT_EQ(toBgr(converter, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG), full601);
    EXPECT_EQ(toBgr(converter, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED), rec601);
}

} // namespace

namespace {

struct Conversion
{
    AVPixelFormat from;
    AVPixelFormat to;
};

void PrintTo(const Conversion& c, std::ostream* os)
{
    *os << av_get_pix_fmt_name(c.from) << " to " << av_get_pix_fmt_name(c.to);
}

class ContextReuse : public testing::TestWithParam<Conversion>
{
protected:
    avicap::Result convert(avicap::PixelConverter& converter, int width, int height)
    {
        const Conversion c = GetParam();
        source.assign(static_cast<std::size_t>(av_image_get_buffer_size(c.from, width, height, 1)),
                      0x80);
        target.assign(static_cast<std::size_t>(av_image_get_buffer_size(c.to, width, height, 1)),
                      0);
        std::uint8_t* in[4] = {};
        int inLines[4] = {};
        av_image_fill_arrays(in, inLines, source.data(), c.from, width, height, 1);
        std::uint8_t* out[4] = {};
        int outLines[4] = {};
        av_image_fill_arrays(out, outLines, target.data(), c.to, width, height, 1);
        return converter.convert(in, inLines, c.from, width, height, out, outLines, c.to, width,
                                 height);
    }

    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> target;
};

// Setting a context up costs more than converting a small picture: one is made per size and
// format, also where libswscale adds flags of its own (RGB to RGB).
TEST_P(ContextReuse, OneContextServesEveryPictureOfTheSameSizeAndFormat)
{
    avicap::PixelConverter converter;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(convert(converter, 320, 240));
    EXPECT_EQ(converter.contextsMade(), 1);
    ASSERT_TRUE(convert(converter, 160, 120));
    ASSERT_TRUE(convert(converter, 160, 120));
    EXPECT_EQ(converter.contextsMade(), 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, ContextReuse,
                         testing::Values(Conversion{AV_PIX_FMT_BGR24, AV_PIX_FMT_RGB32},
                                         Conversion{AV_PIX_FMT_YUYV422, AV_PIX_FMT_RGB32},
                                         Conversion{AV_PIX_FMT_YUYV422, AV_PIX_FMT_BGR24},
                                         Conversion{AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB32},
                                         Conversion{AV_PIX_FMT_GRAY8, AV_PIX_FMT_BGR24}));

} // namespace

namespace {

// A picture whose last byte is the last one readable: the page after it is mapped without
// access, so a read past it faults.
class PictureAtTheEdge
{
public:
    explicit PictureAtTheEdge(std::size_t size)
    {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        m_length = (size + page - 1) / page * page + page;
        void* mapped =
            mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        m_mapping = static_cast<std::uint8_t*>(mapped);
        if (mprotect(m_mapping + m_length - page, page, PROT_NONE) != 0)
            return;
        m_data = m_mapping + m_length - page - size;
    }
    ~PictureAtTheEdge()
    {
        if (m_mapping != nullptr)
            munmap(m_mapping, m_length);
    }
    PictureAtTheEdge(const PictureAtTheEdge&) = delete;
    PictureAtTheEdge& operator=(const PictureAtTheEdge&) = delete;

    std::uint8_t* data() const { return m_data; }

private:
    std::uint8_t* m_mapping = nullptr;
    std::uint8_t* m_data = nullptr;
    std::size_t m_length = 0;
};

struct EdgeCase
{
    AVPixelFormat from;
    int width, height;
    AVPixelFormat to;
    int toWidth, toHeight;
};

void PrintTo(const EdgeCase& c, std::ostream* os)
{
    *os << av_get_pix_fmt_name(c.from) << " " << c.width << "x" << c.height << " to "
        << av_get_pix_fmt_name(c.to) << " " << c.toWidth << "x" << c.toHeight;
}

class SourceAtTheEdge : public testing::TestWithParam<EdgeCase>
{
protected:
    Picture convert(const std::uint8_t* source)
    {
        const EdgeCase& c = GetParam();
        const std::uint8_t* in[4] = {};
        int inLines[4] = {};
        av_image_fill_arrays(const_cast<std::uint8_t**>(in), inLines, source, c.from, c.width,
                             c.height, 1);
        Picture target(
            static_cast<std::size_t>(av_image_get_buffer_size(c.to, c.toWidth, c.toHeight, 1)));
        std::uint8_t* out[4] = {};
        int outLines[4] = {};
        av_image_fill_arrays(out, outLines, target.data(), c.to, c.toWidth, c.toHeight, 1);
        avicap::PixelConverter converter;
        EXPECT_TRUE(converter.convert(in, inLines, c.from, c.width, c.height, out, outLines, c.to,
                                      c.toWidth, c.toHeight));
        return target;
    }
};

// A driver's frame, the encoder's BGR picture: a buffer that ends where the picture does.
// libswscale's vector code reads past a source's last row; nothing past it may be read, and the
// picture comes out as it does from a buffer with room after it.
TEST_P(SourceAtTheEdge, IsReadNoFurtherThanItsLastByteAndComesOutTheSame)
{
    const EdgeCase& c = GetParam();
    Picture roomy(static_cast<std::size_t>(av_image_get_buffer_size(c.from, c.width, c.height, 1)));
    for (std::size_t i = 0; i < roomy.size(); ++i)
        roomy[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    const Picture expected = [&] {
        Picture padded = roomy;
        padded.resize(padded.size() + 4096);
        return convert(padded.data());
    }();

    const PictureAtTheEdge edge(roomy.size());
    ASSERT_NE(edge.data(), nullptr) << std::strerror(errno);
    std::copy(roomy.begin(), roomy.end(), edge.data());
    EXPECT_EQ(convert(edge.data()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SourceAtTheEdge,
    testing::Values(
        // What every encoder but Motion JPEG gets, and the preview of an RGB camera.
        EdgeCase{AV_PIX_FMT_BGR24, 640, 480, AV_PIX_FMT_YUV420P, 640, 480},
        EdgeCase{AV_PIX_FMT_BGR24, 640, 480, AV_PIX_FMT_BGR0, 640, 480},
        EdgeCase{AV_PIX_FMT_BGR24, 640, 480, AV_PIX_FMT_RGB32, 320, 240},
        EdgeCase{AV_PIX_FMT_BGR24, 64, 1, AV_PIX_FMT_RGB32, 64, 1},
        EdgeCase{AV_PIX_FMT_RGB24, 1280, 720, AV_PIX_FMT_BGR24, 1280, 720},
        EdgeCase{AV_PIX_FMT_NV12, 720, 576, AV_PIX_FMT_BGR24, 720, 576},
        EdgeCase{AV_PIX_FMT_NV12, 720, 576, AV_PIX_FMT_RGB32, 360, 288},
        EdgeCase{AV_PIX_FMT_YUYV422, 1366, 768, AV_PIX_FMT_BGR24, 1366, 768},
        EdgeCase{AV_PIX_FMT_UYVY422, 85, 3, AV_PIX_FMT_RGB32, 170, 7},
        EdgeCase{AV_PIX_FMT_YUV420P, 1366, 767, AV_PIX_FMT_BGR24, 1366, 767},
        EdgeCase{AV_PIX_FMT_YUV422P, 1366, 768, AV_PIX_FMT_RGB32, 683, 384},
        EdgeCase{AV_PIX_FMT_GRAY8, 99, 1, AV_PIX_FMT_BGR24, 99, 1}));

class EveryRowWritten : public testing::TestWithParam<AVPixelFormat>
{
};

// A YUV camera's frame into H.264's own YUV420P: libswscale's unscaled conversion works on row
// pairs, and a slice of one last row left that row as the buffer held it (green in the file, or
// what memory held before).
TEST_P(EveryRowWritten, ByAConversionIntoYuv420p)
{
    const AVPixelFormat from = GetParam();
    constexpr int Width = 640;
    constexpr int Height = 480;
    Picture source(static_cast<std::size_t>(av_image_get_buffer_size(from, Width, Height, 1)));
    const std::uint8_t* in[4] = {};
    int inLines[4] = {};
    av_image_fill_arrays(const_cast<std::uint8_t**>(in), inLines, source.data(), from, Width,
                         Height, 1);
    // Mid grey everywhere: Y 128, and 128 for both chroma components.
    std::fill(source.begin(), source.end(), 128);
    Picture target(
        static_cast<std::size_t>(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, Width, Height, 1)),
        0x11);
    std::uint8_t* out[4] = {};
    int outLines[4] = {};
    av_image_fill_arrays(out, outLines, target.data(), AV_PIX_FMT_YUV420P, Width, Height, 1);
    avicap::PixelConverter converter;
    ASSERT_TRUE(converter.convert(in, inLines, from, Width, Height, out, outLines,
                                  AV_PIX_FMT_YUV420P, Width, Height));
    EXPECT_THAT(target, testing::Each(128));
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryRowWritten,
                         testing::Values(AV_PIX_FMT_YUYV422, AV_PIX_FMT_UYVY422, AV_PIX_FMT_NV12,
                                         AV_PIX_FMT_YUV422P),
                         [](const testing::TestParamInfo<AVPixelFormat>& info) {
                             std::string name = av_get_pix_fmt_name(info.param);
                             return name;
                         });

} // namespace
