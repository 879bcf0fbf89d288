// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A recorded frame's way to its AVI chunk: a camera's JPEG of the file's size goes on as it is
// when Motion JPEG is chosen and nothing is drawn; a YUV camera's frame of the file's size goes
// to Motion JPEG as JPEG's own planes, and to H.264 (Rec. 601 cameras) as its YUV picture,
// stamped there; anything else is decoded or converted to
// BGR24 at the file's size, stamped with the date and time when asked, and encoded.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/encode/FrameEncoder.h"
#include "platform/avicap/picture/FrameStamp.h"
#include "platform/avicap/picture/JpegPlanes.h"
#include "platform/avicap/picture/PixelConverter.h"
#include "platform/avicap/picture/TurboJpeg.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace avicap {

struct Frame;

// One chunk's payload, valid until the next frame goes through the pipeline (or the frame it
// was passed through from goes).
struct EncodedChunk
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool keyFrame = true;
};

struct FramePipelineSettings
{
    EncoderChoice encoder;
    int width = 320; // the file's picture size; frames of another size are scaled to it
    int height = 240;
    bool stamp = true; // burn the local date and time into each frame
};

class FramePipeline
{
public:
    // Fails with the reason when the encoder cannot be made.
    static Expected<std::unique_ptr<FramePipeline>> create(const FramePipelineSettings& settings);

    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // The stream headers of a file holding this pipeline's chunks.
    const AviStreamFormat& streamFormat() const { return m_encoder->streamFormat(); }
    const FramePipelineSettings& settings() const { return m_settings; }

    // Fails with the reason on a frame that cannot be read (a broken JPEG, say) or encoded.
    Expected<EncodedChunk> encode(const Frame& frame);
    // The last chunk did not reach the file: the next one stands alone (an H.264 key frame).
    void startAfresh() { m_encoder->startAfresh(); }

private:
    FramePipeline(const FramePipelineSettings& settings, std::unique_ptr<FrameEncoder> encoder);

    Result decodeJpeg(const Frame& frame, int jpegWidth, int jpegHeight);
    Expected<EncodedChunk> stampRowsAndEncode(const Frame& frame);
    Expected<EncodedChunk> stampPlanesAndEncode(const Frame& frame);
    Expected<EncodedChunk> stampYuvAndEncode(const Frame& frame);
    Expected<EncodedChunk> stampAndEncode(const Frame& frame, const std::uint8_t* picture);
    EncodedChunk chunk() const;

    FramePipelineSettings m_settings;
    std::unique_ptr<FrameEncoder> m_encoder;
    TurboJpeg m_jpeg;
    PixelConverter m_converter;
    FrameStamp m_stamp;
    std::vector<std::uint8_t> m_picture;     // BGR24 at the file's size, or the stamp's rows
    std::vector<const std::uint8_t*> m_rows; // a stamped picture's rows, for the JPEG encoder
    std::vector<std::uint8_t> m_decoded;
    JpegPlanes m_planes;
    EncodedPicture m_encoded;
};

} // namespace avicap
