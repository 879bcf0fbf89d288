// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/preview/PreviewConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>

namespace avicap {

namespace {

// Moves the planes to region's top-left corner; false when the format cannot be cut there.
bool cut(AVPixelFormat format, QRect& region, const QRect& whole, std::uint8_t* planes[4],
         const int strides[4])
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr ||
        (desc->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)))
        return false;
    // Corner and size on the chroma grid, so the chroma is scaled exactly as in the whole frame;
    // across, on 16 pixels, as libswscale's fast paths convert rows in blocks of pixels.
    const int xGrid = std::max(16, 1 << desc->log2_chroma_w);
    const int yGrid = 1 << desc->log2_chroma_h;
    const int x = region.x() / xGrid * xGrid;
    const int y = region.y() / yGrid * yGrid;
    const int right =
        std::min(x + (region.right() + 1 - x + xGrid - 1) / xGrid * xGrid, whole.right() + 1);
    const int bottom =
        std::min(y + (region.bottom() + 1 - y + yGrid - 1) / yGrid * yGrid, whole.bottom() + 1);
    if (desc->flags & AV_PIX_FMT_FLAG_PLANAR) {
        int steps[4] = {};
        av_image_fill_max_pixsteps(steps, nullptr, desc);
        for (int p = 0; p < 4 && planes[p] != nullptr; ++p) {
            const bool chroma = p == 1 || p == 2;
            planes[p] +=
                static_cast<std::ptrdiff_t>(y >> (chroma ? desc->log2_chroma_h : 0)) * strides[p] +
                static_cast<std::ptrdiff_t>(x >> (chroma ? desc->log2_chroma_w : 0)) * steps[p];
        }
    } else {
        const int bits = av_get_bits_per_pixel(desc);
        if (bits % 8 != 0)
            return false;
        planes[0] += static_cast<std::ptrdiff_t>(y) * strides[0] +
                     static_cast<std::ptrdiff_t>(x) * (bits / 8);
    }
    region = QRect(x, y, right - x, bottom - y);
    return true;
}

} // namespace

Result PreviewConverter::check(const Frame& frame)
{
    if (frame.jpeg)
        return m_jpeg.readSize(frame.data.data(), frame.data.size()).result();
    if (frame.width <= 0 || frame.height <= 0)
        return Result::failure("The frame has no size");
    const int needed = av_image_get_buffer_size(frame.pixelFormat, frame.width, frame.height, 1);
    if (needed < 0 || frame.data.size() < static_cast<std::size_t>(needed))
        return Result::failure("The frame holds " + std::to_string(frame.data.size()) + " bytes, " +
                               std::to_string(needed) + " expected");
    return Result::success();
}

Result PreviewConverter::convert(const Frame& frame, QRect& region, std::optional<QSize> scaledTo,
                                 QImage& image)
{
    if (Result checked = check(frame); !checked)
        return checked;
    const std::uint8_t* source = frame.data.data();
    AVPixelFormat format = frame.pixelFormat;
    int width = frame.width;
    int height = frame.height;
    if (frame.jpeg) {
        const Expected<JpegSize> decoded =
            m_jpeg.decompress(frame.data.data(), frame.data.size(), m_decoded);
        if (!decoded)
            return decoded.result();
        width = decoded->width;
        height = decoded->height;
        source = m_decoded.data();
        format = AV_PIX_FMT_BGR24;
    }
    const QRect whole(0, 0, width, height);
    m_frameSize = whole.size();
    std::uint8_t* planes[4] = {};
    int strides[4] = {};
    av_image_fill_arrays(planes, strides, source, format, width, height, 1);
    QSize target;
    if (scaledTo) {
        region = whole;
        target = *scaledTo;
    } else {
        region = region.isNull() ? whole : region.intersected(whole);
        if (region != whole && !cut(format, region, whole, planes, strides)) {
            av_image_fill_arrays(planes, strides, source, format, width, height, 1);
            region = whole;
        }
        target = region.size();
    }
    if (region.isEmpty() || target.isEmpty())
        return Result::failure("Nothing of the frame is shown");
    if (image.size() != target || image.format() != QImage::Format_RGB32 || !image.isDetached())
        image = QImage(target, QImage::Format_RGB32);
    // AV_PIX_FMT_RGB32 is native-endian 0xAARRGGBB, which is QImage's RGB32.
    std::uint8_t* const out[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int outStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    return m_converter.convert(planes, strides, format, region.width(), region.height(), out,
                               outStride, AV_PIX_FMT_RGB32, target.width(), target.height(),
                               frame.colorSpace, frame.colorRange);
}

} // namespace avicap
