// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One hourly file as an export reads it: its frames with their times (kept in the file, or
// from their place and the frame period where the file has none), each frame's bytes as
// recorded and its picture decoded. A recording of this program is read by the place of each
// frame, without the demuxer; another maker's AVI through libavformat, in order.

#include "platform/avicap/avi/RecordedFrames.h"
#include "platform/avicap/base/Result.h"
#include "platform/avicap/picture/LibavHandles.h"
#include "platform/avicap/picture/PixelConverter.h"
#include "platform/win/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVFrame;

class ExportRecording
{
public:
    ~ExportRecording();
    ExportRecording(const ExportRecording&) = delete;
    ExportRecording& operator=(const ExportRecording&) = delete;

    // Fails when the file cannot be read as a recording at all.
    static avicap::Expected<std::unique_ptr<ExportRecording>> open(const std::string& path);

    const std::string& path() const { return m_path; }
    std::size_t frames() const { return m_times.size(); }
    // Per frame, its time when the file keeps it.
    const std::vector<std::optional<std::int64_t>>& times() const { return m_times; }
    std::int64_t periodMicros() const { return m_periodMicros; }
    // The local zone's offsets from UTC its frames were recorded at, first to last: two when
    // summer time began or ended within the hour.
    const std::vector<std::int32_t>& utcOffsets() const { return m_offsets; }
    // Of the file's last change: where the frames of a file without times end.
    std::int64_t modifiedMicros() const { return m_modifiedMicros; }
    // What of the file cannot be read; empty when it all can.
    const std::string& damage() const { return m_damage; }
    bool ours() const { return m_own.has_value(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool motionJpeg() const { return m_codecId == AV_CODEC_ID_MJPEG; }
    std::string codecName() const;

    // The bytes of a frame as recorded (a Motion JPEG picture). Frames are asked for in order.
    avicap::Expected<std::vector<std::uint8_t>> bytes(std::uint32_t position);
    // The frame decoded; valid until the next call. Frames are asked for in order.
    avicap::Expected<const AVFrame*> picture(std::uint32_t position);

private:
    ExportRecording() = default;
    avicap::Result openDecoder();
    avicap::Result openDemuxer();
    avicap::Expected<bool> demuxTo(std::uint32_t position); // the packet of position in m_packet
    avicap::Expected<const AVFrame*> decodeOwn(std::uint32_t position);
    avicap::Expected<const AVFrame*> decodeForeign(std::uint32_t position);
    avicap::Expected<const AVFrame*> receive();
    avicap::Expected<const AVFrame*> uncompressed(const std::vector<std::uint8_t>& dib);

    std::string m_path;
    win::UniqueFd m_fd;
    std::optional<avicap::RecordedFrames> m_own;
    std::vector<std::optional<std::int64_t>> m_times;
    std::vector<std::int32_t> m_offsets;
    std::int64_t m_periodMicros = 0;
    std::int64_t m_modifiedMicros = 0;
    std::string m_damage;
    int m_width = 0, m_height = 0;
    AVCodecID m_codecId = AV_CODEC_ID_NONE;
    bool m_intraOnly = true;       // each frame decodes on its own
    bool m_keyFramesKnown = false; // the index's key frames are those of the stream

    avicap::AvCodecContextPtr m_decoder;
    avicap::AvFramePtr m_frame;
    avicap::AvPacketPtr m_packet;
    std::int64_t m_fed = -1; // the last frame the decoder was given
    // Another maker's file: read through libavformat, its video packets counted as they come.
    avicap::AvInputContextPtr m_demuxer;
    int m_stream = -1;
    std::vector<std::int64_t> m_foreignPts; // per frame, in the stream's time base
    std::size_t m_demuxed = 0;              // frames of it read so far
};
