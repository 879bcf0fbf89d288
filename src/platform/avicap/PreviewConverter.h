#pragma once
// Turns a driver's frame into an image the preview can paint: raw frames through libswscale,
// a camera's JPEG through TurboJPEG. The conversion contexts are kept for the next frame.

#include "platform/avicap/Frame.h"
#include "platform/avicap/PixelConverter.h"
#include "platform/avicap/TurboJpeg.h"

#include <QImage>

#include <string>
#include <vector>

namespace avicap {

class PreviewConverter
{
public:
    // A null image with error set when the frame cannot be converted.
    QImage convert(const Frame& frame, std::string& error);

private:
    PixelConverter m_converter;
    TurboJpeg m_jpeg;
    std::vector<std::uint8_t> m_decoded;
};

} // namespace avicap
