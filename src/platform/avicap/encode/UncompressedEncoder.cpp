// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/encode/UncompressedEncoder.h"

#include <cstring>

namespace avicap {

// Stores BGR24 pictures unchanged except for their layout: rows run bottom-up and are padded to a
// multiple of four bytes. The padded length is worked out once, so a width of 322 gives 966 bytes
// rounded up to 968.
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
    const std::size_t pixelBytes = static_cast<std::size_t>(m_format.width) * 3;
    // Kept from the last picture: every byte is written over, the padding included.
    out.data.resize(rowBytes * height);
    for (int y = 0; y < height; ++y) {
        // The source is top-down: at a height of 240 its row 0 lands in row 239 of the output.
        std::uint8_t* row = out.data.data() + (height - 1 - y) * rowBytes;
        std::memcpy(row, bgr + static_cast<std::size_t>(y) * stride, pixelBytes);
        // Clears up to three bytes, and none when the width is a multiple of four.
        std::memset(row + pixelBytes, 0, rowBytes - pixelBytes);
    }
    out.keyFrame = true;
    return Result::success();
}

} // namespace avicap
