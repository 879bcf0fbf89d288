// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/v4l2/V4l2FrameCopier.h"

#include <array>
#include <utility>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace avicap {

namespace {

// The single-planar formats a camera (or libv4l2's conversion) offers that FFmpeg reads as
// they are; YV12 is YU12 with its chroma planes the other way round, and is copied into YU12's
// order. libv4l2 adds RGB24, BGR24, YU12 and YV12 for the exotic ones.
constexpr std::array<std::pair<std::uint32_t, AVPixelFormat>, 12> rawFormats{{
    {V4L2_PIX_FMT_YUYV, AV_PIX_FMT_YUYV422},
    {V4L2_PIX_FMT_UYVY, AV_PIX_FMT_UYVY422},
    {V4L2_PIX_FMT_YVYU, AV_PIX_FMT_YVYU422},
    {V4L2_PIX_FMT_RGB24, AV_PIX_FMT_RGB24},
    {V4L2_PIX_FMT_BGR24, AV_PIX_FMT_BGR24},
    {V4L2_PIX_FMT_YUV420, AV_PIX_FMT_YUV420P},
    {V4L2_PIX_FMT_YVU420, AV_PIX_FMT_YUV420P},
    {V4L2_PIX_FMT_NV12, AV_PIX_FMT_NV12},
    {V4L2_PIX_FMT_NV21, AV_PIX_FMT_NV21},
    {V4L2_PIX_FMT_GREY, AV_PIX_FMT_GRAY8},
    {V4L2_PIX_FMT_RGB565, AV_PIX_FMT_RGB565LE},
    {V4L2_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P},
}};

// Takes an encoding that is already resolved; V4L2_YCBCR_ENC_DEFAULT is not listed and so ends as
// unspecified, like a value the switch does not know. The XV and SYCC variants share the matrix of
// their base encoding, so each group returns one FFmpeg value.
AVColorSpace matrixOf(std::uint32_t ycbcrEnc)
{
    switch (ycbcrEnc) {
    case V4L2_YCBCR_ENC_601:
    case V4L2_YCBCR_ENC_XV601:
    case V4L2_YCBCR_ENC_SYCC:
        return AVCOL_SPC_SMPTE170M;
    case V4L2_YCBCR_ENC_709:
    case V4L2_YCBCR_ENC_XV709:
        return AVCOL_SPC_BT709;
    case V4L2_YCBCR_ENC_BT2020:
        return AVCOL_SPC_BT2020_NCL;
    case V4L2_YCBCR_ENC_BT2020_CONST_LUM:
        return AVCOL_SPC_BT2020_CL;
    case V4L2_YCBCR_ENC_SMPTE240M:
        return AVCOL_SPC_SMPTE240M;
    default:
        return AVCOL_SPC_UNSPECIFIED;
    }
}

} // namespace

// The colorimetry is worked out once here because it depends only on the format, and copy then
// stamps it on each raw frame. With converted set, colorimetry is not called at all and both
// fields stay unspecified.
V4l2FrameCopier::V4l2FrameCopier(const v4l2_pix_format& format, bool converted)
    : m_format(format), m_colorimetry(converted ? Colorimetry{} : colorimetry(format))
{
}

// Resolves the matrix first, since the default range depends on it. For example,
// V4L2_COLORSPACE_REC709 with both fields at DEFAULT gives BT.709 and limited range, while
// V4L2_COLORSPACE_JPEG gives the 601 matrix and full range.
V4l2FrameCopier::Colorimetry V4l2FrameCopier::colorimetry(const v4l2_pix_format& format)
{
    // JPEG has no entry in rawFormats, so desc stays null and the result is unspecified.
    const auto ffmpeg = pixelFormat(format.pixelformat);
    const AVPixFmtDescriptor* desc = ffmpeg ? av_pix_fmt_desc_get(*ffmpeg) : nullptr;
    // Grey has a range too, but libswscale reads it as full range whatever it is told.
    if (desc == nullptr || desc->nb_components < 3 || (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0)
        return {};
    // The single-planar fields after priv are only there when priv says so.
    const bool extended = format.priv == V4L2_PIX_FMT_PRIV_MAGIC;
    const std::uint32_t given = extended ? format.ycbcr_enc : std::uint32_t{V4L2_YCBCR_ENC_DEFAULT};
    // The V4L2 macros would turn an unknown colorspace into a concrete guess, so a default is
    // resolved only when the device names its colorspace. Otherwise DEFAULT passes through and
    // ends as unspecified.
    const bool known = format.colorspace != V4L2_COLORSPACE_DEFAULT;
    const std::uint32_t ycbcrEnc =
        given != V4L2_YCBCR_ENC_DEFAULT || !known
            ? given
            : static_cast<std::uint32_t>(V4L2_MAP_YCBCR_ENC_DEFAULT(format.colorspace));
    std::uint32_t quantization =
        extended ? format.quantization : std::uint32_t{V4L2_QUANTIZATION_DEFAULT};
    // A range the device states itself is kept. The false tells the macro that the values are not
    // RGB, which the descriptor check above has made sure of.
    if (quantization == V4L2_QUANTIZATION_DEFAULT && known)
        quantization = V4L2_MAP_QUANTIZATION_DEFAULT(false, format.colorspace, ycbcrEnc);
    Colorimetry result;
    result.space = matrixOf(ycbcrEnc);
    if (quantization == V4L2_QUANTIZATION_FULL_RANGE)
        result.range = AVCOL_RANGE_JPEG;
    else if (quantization == V4L2_QUANTIZATION_LIM_RANGE)
        result.range = AVCOL_RANGE_MPEG;
    return result;
}

bool V4l2FrameCopier::isJpeg(std::uint32_t fourcc)
{
    return fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_JPEG;
}

// A linear search of the small table. No value means the format is not raw as far as this class
// knows, which is also the answer for JPEG, so callers test isJpeg separately.
std::optional<AVPixelFormat> V4l2FrameCopier::pixelFormat(std::uint32_t fourcc)
{
    for (const auto& [v4l2, ffmpeg] : rawFormats)
        if (v4l2 == fourcc)
            return ffmpeg;
    return std::nullopt;
}

bool V4l2FrameCopier::supported(std::uint32_t fourcc)
{
    return isJpeg(fourcc) || pixelFormat(fourcc).has_value();
}

// Counts the padded size of a picture as the device lays it out, or 0 when the format or its sizes
// cannot be worked out. YU12 at 640x480 with 704 bytes per line has strides 704, 352 and 352, so
// 337920 + 84480 + 84480 = 506880 bytes.
std::size_t V4l2FrameCopier::rawBytesNeeded() const
{
    const auto ffmpeg = pixelFormat(m_format.pixelformat);
    if (!ffmpeg)
        return 0;
    const int width = static_cast<int>(m_format.width);
    const int height = static_cast<int>(m_format.height);
    int lines[4] = {};
    if (av_image_fill_linesizes(lines, *ffmpeg, width) < 0 || lines[0] <= 0)
        return 0;
    // The device's planes keep the proportions of the first plane's padded rows.
    const int stride = std::max<int>(static_cast<int>(m_format.bytesperline), lines[0]);
    ptrdiff_t strides[4] = {};
    // Multiplying before dividing keeps the ratio exact: 320 * 704 / 640 is 352, whereas 704 / 640
    // alone would round to 1. Unused planes have a line size of 0 and keep a stride of 0.
    for (int plane = 0; plane < 4; ++plane)
        strides[plane] = static_cast<ptrdiff_t>(lines[plane]) * stride / lines[0];
    std::size_t planeSizes[4] = {};
    if (av_image_fill_plane_sizes(planeSizes, *ffmpeg, height, strides) < 0)
        return 0;
    return planeSizes[0] + planeSizes[1] + planeSizes[2] + planeSizes[3];
}

// The length is tested before the marker bytes, so a short buffer is never read past its end. For
// raw pixels a need of 0 means the layout is unknown and rejects the buffer, however many bytes it
// has.
bool V4l2FrameCopier::plausible(const std::uint8_t* data, std::size_t bytesUsed) const
{
    if (isJpeg(m_format.pixelformat))
        return bytesUsed >= 4 && data[0] == 0xFF && data[1] == 0xD8;
    const std::size_t needed = rawBytesNeeded();
    return needed > 0 && bytesUsed >= needed;
}

// Width and height are set before anything can fail, so after a failure they are already new while
// the format and data are still those of the earlier picture.
Result V4l2FrameCopier::copy(const std::uint8_t* data, std::size_t bytesUsed, Frame& frame) const
{
    frame.width = static_cast<int>(m_format.width);
    frame.height = static_cast<int>(m_format.height);
    if (isJpeg(m_format.pixelformat)) {
        frame.jpeg = true;
        frame.pixelFormat = AV_PIX_FMT_NONE;
        frame.colorSpace = AVCOL_SPC_UNSPECIFIED;
        frame.colorRange = AVCOL_RANGE_UNSPECIFIED;
        frame.data.assign(data, data + bytesUsed);
        return Result::success();
    }
    const auto ffmpeg = pixelFormat(m_format.pixelformat);
    // Passing plausible also proves that rawBytesNeeded could compute the layout. The same FFmpeg
    // calls below therefore go unchecked, and lines[0] is above zero for the division.
    if (!ffmpeg || !plausible(data, bytesUsed))
        return Result::failure("The frame holds " + std::to_string(bytesUsed) +
                               " bytes, too few for " + std::to_string(frame.width) + "x" +
                               std::to_string(frame.height));
    frame.jpeg = false;
    frame.pixelFormat = *ffmpeg;
    frame.colorSpace = m_colorimetry.space;
    frame.colorRange = m_colorimetry.range;
    int lines[4] = {};
    av_image_fill_linesizes(lines, *ffmpeg, frame.width);
    // A bytesperline of 0, or one smaller than a row of pixels, falls back to the unpadded row
    // length.
    const int stride = std::max<int>(static_cast<int>(m_format.bytesperline), lines[0]);
    ptrdiff_t tight[4] = {};
    ptrdiff_t strides[4] = {};
    // Two layouts are kept side by side: strides steps through the device's padded rows, tight
    // describes the rows as they are stored in the frame.
    for (int plane = 0; plane < 4; ++plane) {
        tight[plane] = lines[plane];
        strides[plane] = static_cast<ptrdiff_t>(lines[plane]) * stride / lines[0];
    }
    std::size_t planeSizes[4] = {};
    av_image_fill_plane_sizes(planeSizes, *ffmpeg, frame.height, tight);
    // Where each of the device's planes starts.
    const std::uint8_t* starts[4] = {data, nullptr, nullptr, nullptr};
    // The row count comes from the tight size, the distance from the padded stride. For the YU12
    // example, 307200 / 640 is 480 rows, so the second plane starts at 480 * 704 = 337920 and the
    // third 240 * 352 bytes later, at 422400.
    for (int plane = 1; plane < 4 && lines[plane] > 0; ++plane) {
        const std::size_t rows = planeSizes[plane - 1] / static_cast<std::size_t>(lines[plane - 1]);
        starts[plane] = starts[plane - 1] + rows * static_cast<std::size_t>(strides[plane - 1]);
    }
    // Both chroma planes have the same size and stride, so exchanging the two start pointers is
    // enough to write them in YU12's order.
    if (m_format.pixelformat == V4L2_PIX_FMT_YVU420)
        std::swap(starts[1], starts[2]);
    // Row by row onto the end, so that no byte is cleared before it is written.
    frame.data.clear();
    // Reserving the tight total, 460800 bytes in the example, lets the inserts below run without
    // reallocating.
    frame.data.reserve(planeSizes[0] + planeSizes[1] + planeSizes[2] + planeSizes[3]);
    for (int plane = 0; plane < 4 && lines[plane] > 0; ++plane) {
        const std::size_t rows = planeSizes[plane] / static_cast<std::size_t>(lines[plane]);
        const std::uint8_t* source = starts[plane];
        for (std::size_t row = 0; row < rows; ++row, source += strides[plane])
            frame.data.insert(frame.data.end(), source, source + lines[plane]);
    }
    return Result::success();
}

} // namespace avicap
