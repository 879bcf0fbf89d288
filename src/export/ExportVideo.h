// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The video an export writes, through libavformat's muxers: H.264 (libx264 where FFmpeg has
// it, yuv420p) into MP4, or Motion JPEG frames copied as they are into Matroska or AVI; one
// frame a 1/fps second.

#include "export/ExportRequest.h"
#include "platform/avicap/base/Result.h"
#include "platform/avicap/picture/LibavHandles.h"
#include "platform/avicap/picture/PixelConverter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;

class ExportVideo
{
public:
    ~ExportVideo();
    ExportVideo(const ExportVideo&) = delete;
    ExportVideo& operator=(const ExportVideo&) = delete;

    // Into path (any name: the container comes from kind), pictures of width x height.
    static avicap::Expected<std::unique_ptr<ExportVideo>>
    open(const std::string& path, ExportKind kind, int fps, int width, int height);
    static bool copies(ExportKind kind) { return kind != ExportKind::H264; }
    // The encoder's name, for the log.
    std::string encoderName() const;

    // A Motion JPEG frame as it is (copy).
    avicap::Result addBytes(const std::vector<std::uint8_t>& jpeg);
    // A picture of any size and format, scaled (H.264).
    avicap::Result addPicture(const AVFrame* picture);
    // The encoder's last frames and the trailer.
    avicap::Result finish();
    std::int64_t written() const { return m_next; }

private:
    ExportVideo() = default;
    avicap::Result writePackets();
    avicap::Result failed(const std::string& what, int rc);

    std::string m_path;
    avicap::AvOutputContextPtr m_muxer;
    avicap::AvCodecContextPtr m_encoder;
    avicap::AvFramePtr m_picture;
    avicap::AvPacketPtr m_packet;
    avicap::PixelConverter m_converter;
    int m_stream = 0;
    int m_fps = 30;
    std::int64_t m_next = 0;
};
