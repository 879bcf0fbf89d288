/*
 * Stores BGR24 pictures as uncompressed bottom-up frames, using the row length and stream format
 * fixed by the constructor.
 */
#include "platform/avicap/UncompressedEncoder.h"

#include <cstring>

namespace avicap {

// Rows are rounded up to a multiple of four bytes: width 318 gives 954, stored as 956.
UncompressedEncoder::UncompressedEncoder(int width, int height) : m_rowBytes((width * 3 + 3) & ~3)
{
    m_format.handler = makeFourcc('D', 'I', 'B', ' ');
    m_format.compression = 0;
    m_format.bitCount = 24;
    m_format.width = width;
    m_format.height = height;
}

Result UncompressedEncoder::encode(const std::uint8_t* bgr, int stride, EncodedPicture& out)
{
    const int height = m_format.height;
    const std::size_t rowBytes = static_cast<std::size_t>(m_rowBytes);
    // Zero filling gives the padding bytes a defined value, since the copy below skips them.
    out.data.assign(rowBytes * height, 0);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data.data() + (height - 1 - y) * rowBytes,
                    bgr + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(m_format.width) * 3);
    out.keyFrame = true;
    return Result::success();
}

} // namespace avicap
