// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/encode/MotionJpegEncoder.h"

namespace avicap {

// Compresses each picture into a JPEG of its own, from packed BGR rows, from a table of row
// pointers or from ready-made planes. All three ways use the size kept in m_format and one fixed
// quality, and mark the picture as a key frame because it needs no other to be decoded.
MotionJpegEncoder::MotionJpegEncoder(int width, int height, int quality)
    : m_format(formatFor(width, height)), m_quality(quality)
{
}

// Static and free of member state, so the constructor can call it in its initialiser list.
AviStreamFormat MotionJpegEncoder::formatFor(int width, int height)
{
    AviStreamFormat format;
    format.handler = makeFourcc('M', 'J', 'P', 'G');
    format.compression = makeFourcc('M', 'J', 'P', 'G');
    format.bitCount = 24;
    format.width = width;
    format.height = height;
    return format;
}

Result MotionJpegEncoder::encode(const std::uint8_t* bgr, int stride, EncodedPicture& out)
{
    out.keyFrame = true;
    return m_jpeg.compress(bgr, m_format.width, m_format.height, stride, m_quality, out.data);
}

Result MotionJpegEncoder::encodeRows(const std::uint8_t* const* rows, EncodedPicture& out)
{
    out.keyFrame = true;
    return m_jpeg.compressRows(rows, m_format.width, m_format.height, m_quality, out.data);
}

Result MotionJpegEncoder::encodePlanes(const std::uint8_t* const planes[3], const int strides[3],
                                       EncodedPicture& out)
{
    out.keyFrame = true;
    return m_jpeg.compressPlanes(planes, strides, m_format.width, m_format.height, m_quality,
                                 out.data);
}

} // namespace avicap
