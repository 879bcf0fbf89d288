// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Turns a driver's frame into an image the preview can paint: raw frames through libswscale,
// a camera's JPEG through TurboJPEG. Only the part shown is converted, at the size shown, into an
// image that is kept for the next frame.

#include "platform/avicap/base/Frame.h"
#include "platform/avicap/base/Result.h"
#include "platform/avicap/picture/PixelConverter.h"
#include "platform/avicap/picture/TurboJpeg.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <string>
#include <vector>

namespace avicap {

class PreviewConverter
{
public:
    // Whether the frame can be shown: a raw frame holds what its size and format need, a JPEG
    // has readable headers. Converts nothing.
    Result check(const Frame& frame);

    // Converts into image as RGB32, reusing its pixels when its size is right: the whole frame
    // scaled to scaledTo, or else region (in the frame's pixels; null for all) at its own size.
    // region is set to the part converted (cut to the frame, its corner moved onto the format's
    // chroma grid). Fails when the frame cannot be read.
    Result convert(const Frame& frame, QRect& region, std::optional<QSize> scaledTo, QImage& image);

    // The size of the frame converted last (a JPEG's from its headers).
    QSize frameSize() const { return m_frameSize; }

private:
    PixelConverter m_converter;
    TurboJpeg m_jpeg;
    std::vector<std::uint8_t> m_decoded;
    QSize m_frameSize;
};

} // namespace avicap
