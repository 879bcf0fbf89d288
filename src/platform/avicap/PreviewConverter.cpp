/*
 * Turns one captured frame into a 32-bit image along one of two paths. A JPEG frame is
 * decompressed into a member buffer and then copied into an image, while a raw frame is checked
 * for length and converted straight into the image's own memory. Both paths end early with a null
 * image and a text in error, which a success leaves untouched.
 */
#include "platform/avicap/PreviewConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace avicap {

QImage PreviewConverter::convert(const Frame& frame, std::string& error)
{
    if (frame.jpeg) {
        int width = 0;
        int height = 0;
        if (const Result decoded =
                m_jpeg.decompress(frame.data.data(), frame.data.size(), m_decoded, width, height);
            !decoded) {
            error = decoded.error();
            return {};
        }
        // The inner QImage only borrows m_decoded, so convertToFormat also makes the copy that
        // outlives the next frame. The rows are packed, hence the explicit stride.
        return QImage(m_decoded.data(), width, height, width * 3, QImage::Format_BGR888)
            .convertToFormat(QImage::Format_RGB32);
    }
    if (frame.width <= 0 || frame.height <= 0) {
        error = "The frame has no size";
        return {};
    }
    const int needed = av_image_get_buffer_size(frame.pixelFormat, frame.width, frame.height, 1);
    // Alignment 1 means rows without padding: 320x240 in a two-byte format needs 153600 bytes.
    // Longer data passes and its tail is ignored.
    if (needed < 0 || frame.data.size() < static_cast<std::size_t>(needed)) {
        error = "The frame holds " + std::to_string(frame.data.size()) + " bytes, " +
                std::to_string(needed) + " expected";
        return {};
    }
    std::uint8_t* planes[4] = {};
    int strides[4] = {};
    av_image_fill_arrays(planes, strides, frame.data.data(), frame.pixelFormat, frame.width,
                         frame.height, 1);
    // AV_PIX_FMT_RGB32 is native-endian 0xAARRGGBB, which is QImage's RGB32.
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    std::uint8_t* const target[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (const Result converted =
            m_converter.convert(planes, strides, frame.pixelFormat, frame.width, frame.height,
                                target, targetStride, AV_PIX_FMT_RGB32, frame.width, frame.height);
        !converted) {
        error = converted.error();
        return {};
    }
    return image;
}

} // namespace avicap
