// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/encode/FramePipeline.h"

#include "platform/avicap/base/Frame.h"
#include "platform/avicap/picture/LibavLog.h"
#include "platform/win/Clock.h"

namespace avicap {

namespace {

// A frame from a driver that gave no time is stamped with the time it is written.
std::chrono::system_clock::time_point stampTime(const Frame& frame)
{
    // A count of zero since the epoch is read as no time given, so the current clock is used
    // instead.
    return frame.captured.time_since_epoch().count() != 0 ? frame.captured : win::Clock::now();
}

} // namespace

// The encoder is made first and the pipeline only once that worked, so m_encoder is set in every
// pipeline handed out and the other methods use it without a check.
Expected<std::unique_ptr<FramePipeline>>
FramePipeline::create(const FramePipelineSettings& settings)
{
    routeLibavLog(); // x264 logs its banner for every file
    auto encoder = FrameEncoder::create(settings.encoder, settings.width, settings.height);
    if (!encoder)
        return encoder.result();
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<FramePipeline>(new FramePipeline(settings, std::move(*encoder)));
}

FramePipeline::FramePipeline(const FramePipelineSettings& settings,
                             std::unique_ptr<FrameEncoder> encoder)
    : m_settings(settings), m_encoder(std::move(encoder))
{
}

// Tries the special routes before the general one. JPEG data has to be caught first, because the
// tests below look at a frame as pixels, and the conversion at the end takes whatever no earlier
// route did. Apart from the pass-through, each route ends with its result in m_encoded.
Expected<EncodedChunk> FramePipeline::encode(const Frame& frame)
{
    const int width = m_settings.width;
    const int height = m_settings.height;
    // The cast comes first so that the whole product is worked out in size_t; 320 by 240 gives
    // 230400 bytes.
    const std::size_t pictureBytes = static_cast<std::size_t>(width) * height * 3;

    if (frame.jpeg) {
        // Only the header is read here, so a JPEG that passes through is never decoded.
        const Expected<JpegSize> header = m_jpeg.readSize(frame.data.data(), frame.data.size());
        if (!header)
            return header.result();
        // The chunk points into the frame's own data and m_encoded is left alone, so the frame has
        // to outlive the chunk.
        if (m_settings.encoder.kind == EncoderKind::MotionJpeg && !m_settings.stamp &&
            header->width == width && header->height == height)
            return EncodedChunk{frame.data.data(), frame.data.size(), true};
        if (Result decoded = decodeJpeg(frame, header->width, header->height); !decoded)
            return decoded;
        return stampAndEncode(frame, m_picture.data());
    }
    // The size is compared here because fill is given no target size.
    if (m_encoder->takesJpegPlanes() && frame.width == width && frame.height == height &&
        JpegPlanes::takes(frame))
        return stampPlanesAndEncode(frame);
    // No size check is needed beside this one: the encoder compares the frame with its own picture
    // size.
    if (m_encoder->takesYuvFrame(frame))
        return stampYuvAndEncode(frame);
    // The length test keeps a short buffer away from the direct routes, which read pictureBytes
    // from it unchecked.
    if (frame.pixelFormat == AV_PIX_FMT_BGR24 && frame.width == width && frame.height == height &&
        frame.data.size() >= pictureBytes) {
        // Without a stamp nothing writes to the picture, so the encoder can read the driver's
        // frame directly.
        if (!m_settings.stamp)
            return stampAndEncode(frame, frame.data.data());
        if (m_encoder->takesRows())
            return stampRowsAndEncode(frame);
        // The driver's frame is shared: the stamp is drawn on a copy.
        m_picture.assign(frame.data.begin(), frame.data.begin() + pictureBytes);
        return stampAndEncode(frame, m_picture.data());
    }
    // Sized before data() is taken, as resize may move the buffer.
    m_picture.resize(pictureBytes);
    if (Result converted = m_converter.toBgr24(frame, m_picture.data(), width * 3, width, height);
        !converted)
        return converted;
    return stampAndEncode(frame, m_picture.data());
}

// Into m_picture, at the file's size.
Result FramePipeline::decodeJpeg(const Frame& frame, int jpegWidth, int jpegHeight)
{
    const int width = m_settings.width;
    const int height = m_settings.height;
    // Decoded at the JPEG's own size first; scaling, if needed, is a second step from m_decoded
    // into m_picture.
    if (Result decoded =
            m_jpeg.decompress(frame.data.data(), frame.data.size(), m_decoded).result();
        !decoded)
        return decoded;
    if (jpegWidth == width && jpegHeight == height) {
        // Swapping hands over the pixels without a copy, and m_decoded keeps the old storage for a
        // later frame.
        m_picture.swap(m_decoded);
        return Result::success();
    }
    m_picture.resize(static_cast<std::size_t>(width) * height * 3);
    const std::uint8_t* src[4] = {m_decoded.data(), nullptr, nullptr, nullptr};
    // Both pictures are packed, with no padding between rows: a JPEG 640 pixels wide has rows of
    // 1920 bytes.
    const int srcLinesize[4] = {jpegWidth * 3, 0, 0, 0};
    std::uint8_t* dst[4] = {m_picture.data(), nullptr, nullptr, nullptr};
    const int dstLinesize[4] = {width * 3, 0, 0, 0};
    return m_converter.convert(src, srcLinesize, AV_PIX_FMT_BGR24, jpegWidth, jpegHeight, dst,
                               dstLinesize, AV_PIX_FMT_BGR24, width, height);
}

// Only the stamp's rows are copied to be drawn on; the encoder reads the others from the driver's
// frame, which is shared and stays as it is.
Expected<EncodedChunk> FramePipeline::stampRowsAndEncode(const Frame& frame)
{
    const int width = m_settings.width;
    const int height = m_settings.height;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    // Taken once and used for both calls below. A frame without a time would otherwise read the
    // clock twice, and the rows copied could belong to another text than the one drawn.
    const auto time = stampTime(frame);
    const FrameStamp::Rows band = m_stamp.rows(width, height, time);
    // With a width of 320 the stride is 960, so a band starting at row 212 begins at byte 203520.
    const auto first = frame.data.begin() + static_cast<std::ptrdiff_t>(band.first * stride);
    m_picture.assign(first, first + static_cast<std::ptrdiff_t>(band.count * stride));
    if (band.count > 0)
        m_stamp.drawRows(m_picture.data(), width, height, width * 3, time);
    // One pointer per picture row, into the copied band or into the driver's frame. With a band of
    // 24 rows from 212, row 215 comes from row 3 of m_picture. An empty band leaves every pointer
    // on the frame. Neither buffer may change until encodeRows returns.
    m_rows.resize(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        m_rows[y] = y >= band.first && y < band.first + band.count
                        ? m_picture.data() + (y - band.first) * stride
                        : frame.data.data() + y * stride;
    if (Result encoded = m_encoder->encodeRows(m_rows.data(), m_encoded); !encoded)
        return encoded;
    return chunk();
}

// A YUV camera's frame: de-interleaved (and brought to JPEG's range and matrix) into planes of
// the pipeline's own, which the stamp is drawn on.
Expected<EncodedChunk> FramePipeline::stampPlanesAndEncode(const Frame& frame)
{
    if (Result filled = m_planes.fill(frame); !filled)
        return filled;
    // The range argument is left at its default, full, which is what the JPEG planes hold.
    if (m_settings.stamp)
        m_stamp.drawPlanes(m_planes.planes(), m_planes.strides(), m_settings.width,
                           m_settings.height, stampTime(frame));
    if (Result encoded = m_encoder->encodePlanes(m_planes.planes(), m_planes.strides(), m_encoded);
        !encoded)
        return encoded;
    return chunk();
}

// A YUV camera's frame into the encoder's own YUV picture, stamped there.
Expected<EncodedChunk> FramePipeline::stampYuvAndEncode(const Frame& frame)
{
    // The planes belong to the encoder, so the stamp has to be drawn after this call and before
    // encodeFilled.
    const Expected<FrameEncoder::Planes> planes = m_encoder->fillFrom(frame);
    if (!planes)
        return planes.result();
    // The last argument asks for limited range values, to match the encoder's YUV picture.
    if (m_settings.stamp)
        m_stamp.drawPlanes(planes->data, planes->strides, m_settings.width, m_settings.height,
                           stampTime(frame), false);
    if (Result encoded = m_encoder->encodeFilled(m_encoded); !encoded)
        return encoded;
    return chunk();
}

// picture is m_picture whenever a stamp is drawn.
Expected<EncodedChunk> FramePipeline::stampAndEncode(const Frame& frame,
                                                     const std::uint8_t* picture)
{
    const int width = m_settings.width;
    // The stamp goes onto m_picture while the encoder reads picture, so it only shows when both
    // are the same buffer.
    if (m_settings.stamp)
        m_stamp.draw(m_picture.data(), width, m_settings.height, width * 3, stampTime(frame));
    if (Result encoded = m_encoder->encode(picture, width * 3, m_encoded); !encoded)
        return encoded;
    return chunk();
}

// Points into m_encoded without copying, so it is called only after an encode that succeeded;
// after a failed one the bytes would not be this frame's.
EncodedChunk FramePipeline::chunk() const
{
    return EncodedChunk{m_encoded.data.data(), m_encoded.data.size(), m_encoded.keyFrame};
}

} // namespace avicap
