// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/picture/PixelConverter.h"

#include "platform/avicap/base/Frame.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <string>

namespace avicap {

void PixelConverter::ContextDeleter::operator()(SwsContext* context) const
{
    sws_freeContext(context);
}

namespace {

// libswscale's table for a YUV matrix; its default (Rec. 601) for one it does not know.
const int* coefficients(AVColorSpace space)
{
    switch (space) {
    case AVCOL_SPC_BT709:
        return sws_getCoefficients(SWS_CS_ITU709);
    case AVCOL_SPC_FCC:
        return sws_getCoefficients(SWS_CS_FCC);
    case AVCOL_SPC_SMPTE240M:
        return sws_getCoefficients(SWS_CS_SMPTE240M);
    // libswscale has no constant-luminance matrix; the non-constant one is the nearer.
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return sws_getCoefficients(SWS_CS_BT2020);
    default:
        return sws_getCoefficients(SWS_CS_DEFAULT);
    }
}

bool isYuv(AVPixelFormat format)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc != nullptr && desc->nb_components >= 3 &&
           (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) == 0;
}

} // namespace

PixelConverter::PixelConverter() = default;
PixelConverter::~PixelConverter() = default;

Result PixelConverter::convert(const std::uint8_t* const srcData[4], const int srcLinesize[4],
                               AVPixelFormat srcFormat, int srcWidth, int srcHeight,
                               std::uint8_t* const dstData[4], const int dstLinesize[4],
                               AVPixelFormat dstFormat, int dstWidth, int dstHeight,
                               AVColorSpace srcSpace, AVColorRange srcRange)
{
    // JPEG decoders give the full-range "J" formats, which libswscale wants named as the plain
    // formats with the range set apart.
    bool fullRange = false;
    switch (srcFormat) {
    case AV_PIX_FMT_YUVJ420P:
        srcFormat = AV_PIX_FMT_YUV420P;
        fullRange = true;
        break;
    case AV_PIX_FMT_YUVJ422P:
        srcFormat = AV_PIX_FMT_YUV422P;
        fullRange = true;
        break;
    case AV_PIX_FMT_YUVJ444P:
        srcFormat = AV_PIX_FMT_YUV444P;
        fullRange = true;
        break;
    case AV_PIX_FMT_YUVJ440P:
        srcFormat = AV_PIX_FMT_YUV440P;
        fullRange = true;
        break;
    default:
        break;
    }
    const Made wanted{srcWidth, srcHeight, dstWidth, dstHeight, srcFormat, dstFormat};
    if (!m_context || !(m_made == wanted)) {
        m_context.reset(sws_getContext(srcWidth, srcHeight, srcFormat, dstWidth, dstHeight,
                                       dstFormat, SWS_BILINEAR, nullptr, nullptr, nullptr));
        m_made = m_context ? wanted : Made{};
        ++m_contextsMade;
    }
    SwsContext* const context = m_context.get();
    if (!context)
        return Result::failure(std::string("Cannot convert pictures from ") +
                               (av_get_pix_fmt_name(srcFormat) ? av_get_pix_fmt_name(srcFormat)
                                                               : "an unknown format") +
                               " " + std::to_string(srcWidth) + "x" + std::to_string(srcHeight) +
                               " to " +
                               (av_get_pix_fmt_name(dstFormat) ? av_get_pix_fmt_name(dstFormat)
                                                               : "an unknown format"));
    if (isYuv(srcFormat)) {
        // The context is kept while sizes and formats stay, so it may hold another source's
        // matrix and range: they are set again only when they differ.
        const int* wantedTable = coefficients(srcSpace);
        const int wantedRange = fullRange || srcRange == AVCOL_RANGE_JPEG ? 1 : 0;
        int* inverse = nullptr;
        int* table = nullptr;
        int range = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(context, &inverse, &range, &table, &dstRange, &brightness,
                                     &contrast, &saturation) >= 0 &&
            (range != wantedRange || std::memcmp(inverse, wantedTable, 4 * sizeof(int)) != 0))
            sws_setColorspaceDetails(context, wantedTable, wantedRange, table, dstRange, brightness,
                                     contrast, saturation);
    }
    if (srcWidth >= NarrowWidth && dstWidth >= NarrowWidth)
        return scaleInPlace(srcData, srcLinesize, srcFormat, srcWidth, srcHeight, dstData,
                            dstLinesize);
    // libswscale's vector code reads and writes past the end of very narrow rows (a picture one
    // or two pixels wide corrupts the heap after it): such pictures go through padded copies.
    constexpr int Align = 64;
    auto padded = [](std::vector<std::uint8_t>& buffer, std::uint8_t* planes[4], int lines[4],
                     AVPixelFormat format, int width, int height) {
        const int size = av_image_get_buffer_size(format, width, height, Align);
        if (size < 0)
            return false;
        buffer.assign(static_cast<std::size_t>(size) + Align, 0);
        return av_image_fill_arrays(planes, lines, buffer.data(), format, width, height, Align) >=
               0;
    };
    std::uint8_t* src[4] = {};
    std::uint8_t* dst[4] = {};
    int srcLines[4] = {};
    int dstLines[4] = {};
    if (!padded(m_narrowSource, src, srcLines, srcFormat, srcWidth, srcHeight) ||
        !padded(m_narrowTarget, dst, dstLines, dstFormat, dstWidth, dstHeight))
        return Result::failure("Cannot convert pictures of " + std::to_string(srcWidth) + "x" +
                               std::to_string(srcHeight) + " to " + std::to_string(dstWidth) + "x" +
                               std::to_string(dstHeight));
    av_image_copy(src, srcLines, const_cast<const std::uint8_t**>(srcData), srcLinesize, srcFormat,
                  srcWidth, srcHeight);
    sws_scale(context, src, srcLines, 0, srcHeight, dst, dstLines);
    av_image_copy(const_cast<std::uint8_t**>(dstData), const_cast<int*>(dstLinesize),
                  const_cast<const std::uint8_t**>(dst), dstLines, dstFormat, dstWidth, dstHeight);
    return Result::success();
}

Result PixelConverter::scaleInPlace(const std::uint8_t* const srcData[4], const int srcLinesize[4],
                                    AVPixelFormat srcFormat, int srcWidth, int srcHeight,
                                    std::uint8_t* const dstData[4], const int dstLinesize[4])
{
    // libswscale's vector code reads up to 32 bytes past a source's last row (BGR24 at every
    // size, NV12 and YUYV at some), which may be past the end of the caller's buffer: the rows
    // before the last group are read where they are, the last group from a padded copy.
    // The context was made for the format, so it is one FFmpeg describes.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(srcFormat);
    // Between YUV formats a slice ends on a row pair of a 4:2:0 target too: libswscale's
    // unscaled conversions (YUYV to YUV420P) leave the last row of an odd slice unwritten.
    const AVPixFmtDescriptor* target = av_pix_fmt_desc_get(m_made.dstFormat);
    const int targetRows = isYuv(srcFormat) && target ? target->log2_chroma_h : 0;
    const int group = 1 << std::max<int>(desc->log2_chroma_h, targetRows);
    const int head = (srcHeight - 1) / group * group;
    const int tail = srcHeight - head;
    std::uint8_t* tailPlanes[4] = {};
    int tailLines[4] = {};
    const int size = av_image_get_buffer_size(srcFormat, srcWidth, tail, 1);
    if (size < 0)
        return Result::failure(std::string("Cannot convert pictures from ") + desc->name + " " +
                               std::to_string(srcWidth) + "x" + std::to_string(srcHeight));
    m_tail.assign(static_cast<std::size_t>(size) + TailPadding, 0);
    av_image_fill_arrays(tailPlanes, tailLines, m_tail.data(), srcFormat, srcWidth, tail, 1);
    const std::uint8_t* tailSource[4] = {};
    for (int plane = 0; plane < av_pix_fmt_count_planes(srcFormat); ++plane) {
        const int rows = plane == 1 || plane == 2 ? head >> desc->log2_chroma_h : head;
        tailSource[plane] = srcData[plane] + static_cast<std::ptrdiff_t>(rows) * srcLinesize[plane];
    }
    if ((desc->flags & AV_PIX_FMT_FLAG_PAL) != 0)
        tailSource[1] = srcData[1]; // the palette, which has no rows
    av_image_copy(tailPlanes, tailLines, tailSource, srcLinesize, srcFormat, srcWidth, tail);
    SwsContext* const context = m_context.get();
    if (head > 0)
        sws_scale(context, srcData, srcLinesize, 0, head, dstData, dstLinesize);
    sws_scale(context, tailPlanes, tailLines, head, tail, dstData, dstLinesize);
    return Result::success();
}

Result PixelConverter::toBgr24(const Frame& frame, std::uint8_t* dst, int dstStride, int dstWidth,
                               int dstHeight)
{
    std::uint8_t* dstData[4] = {dst, nullptr, nullptr, nullptr};
    const int dstLinesize[4] = {dstStride, 0, 0, 0};
    return convertFrame(frame, dstData, dstLinesize, AV_PIX_FMT_BGR24, dstWidth, dstHeight);
}

Result PixelConverter::convertFrame(const Frame& frame, std::uint8_t* const dstData[4],
                                    const int dstLinesize[4], AVPixelFormat dstFormat, int dstWidth,
                                    int dstHeight)
{
    std::uint8_t* srcData[4] = {};
    int srcLinesize[4] = {};
    const int needed = av_image_get_buffer_size(frame.pixelFormat, frame.width, frame.height, 1);
    if (frame.jpeg || needed < 0 || frame.data.size() < static_cast<std::size_t>(needed))
        return Result::failure("The driver's frame does not hold a whole " +
                               std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                               " picture");
    av_image_fill_arrays(srcData, srcLinesize, frame.data.data(), frame.pixelFormat, frame.width,
                         frame.height, 1);
    return convert(srcData, srcLinesize, frame.pixelFormat, frame.width, frame.height, dstData,
                   dstLinesize, dstFormat, dstWidth, dstHeight, frame.colorSpace, frame.colorRange);
}

} // namespace avicap
