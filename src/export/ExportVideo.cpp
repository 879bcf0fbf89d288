// SPDX-License-Identifier: GPL-2.0-or-later
#include "export/ExportVideo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

using avicap::Expected;
using avicap::Result;

namespace {

// x264's own defaults, named so that a peer can be given the same.
constexpr const char* X264Preset = "medium";
constexpr const char* X264Crf = "23";

const char* muxerOf(ExportKind kind)
{
    switch (kind) {
    case ExportKind::H264:
        return "mp4";
    case ExportKind::CopyMkv:
        return "matroska";
    case ExportKind::CopyAvi:
        return "avi";
    }
    // Reached only by a value outside the enumeration.
    return "mp4";
}

// Full range (0..255) to the video range: luma 16..235, chroma 16..240 about 128.
void squeezeToVideoRange(AVFrame* picture)
{
    // Built once, on the first call: table 0 is for luma, table 1 for both chroma planes.
    static const auto tables = [] {
        std::array<std::array<std::uint8_t, 256>, 2> t{};
        for (int v = 0; v < 256; ++v) {
            // Adding 127 before the division rounds to the nearest value: 0 gives 16, 128 gives
            // 126 and 255 gives 235.
            t[0][v] = static_cast<std::uint8_t>(16 + (v * 219 + 127) / 255);
            // Integer division drops the fraction towards zero, so the rounding term takes the
            // sign of v - 128. That keeps 128 at 128, while 0 gives 16 and 255 gives 240.
            t[1][v] =
                static_cast<std::uint8_t>(128 + ((v - 128) * 224 + (v >= 128 ? 127 : -127)) / 255);
        }
        return t;
    }();
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes have half the size in 4:2:0, rounded up. Rows are found through linesize,
        // since they may be padded beyond the width.
        const int width = plane == 0 ? picture->width : (picture->width + 1) / 2;
        const int height = plane == 0 ? picture->height : (picture->height + 1) / 2;
        const auto& table = tables[plane == 0 ? 0 : 1];
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row =
                picture->data[plane] + static_cast<std::ptrdiff_t>(y) * picture->linesize[plane];
            for (int x = 0; x < width; ++x)
                row[x] = table[row[x]];
        }
    }
}

} // namespace

ExportVideo::~ExportVideo() = default;

Result ExportVideo::failed(const std::string& what, int rc)
{
    // An errno from the file keeps its number, so a full disk is told as one.
    const int error = rc < 0 && rc > -4096 ? -rc : 0;
    // AVERROR(ENOSPC), for example, is -28 and is passed on as 28. FFmpeg's own codes, such as
    // AVERROR_EOF, lie far below -4096 and are passed on as 0, leaving only the text to explain
    // them.
    return Result::failure(avicap::libavMessage(what + " " + m_path, rc), error);
}

// The file under path is made only after the muxer and, for H.264, the encoder are set up, so a
// failure in those steps leaves nothing on the disk.
Expected<std::unique_ptr<ExportVideo>> ExportVideo::open(const std::string& path, ExportKind kind,
                                                         int fps, int width, int height)
{
    std::unique_ptr<ExportVideo> self(new ExportVideo);
    self->m_path = path;
    self->m_fps = fps;
    AVFormatContext* muxer = nullptr;
    if (int rc = avformat_alloc_output_context2(&muxer, nullptr, muxerOf(kind), path.c_str());
        rc < 0)
        return self->failed("Cannot make", rc);
    self->m_muxer.reset(muxer);
    AVStream* stream = avformat_new_stream(muxer, nullptr);
    self->m_packet.reset(av_packet_alloc());
    if (stream == nullptr || !self->m_packet)
        return Result::failure("Cannot make " + path + ": out of memory");
    self->m_stream = stream->index;
    // Only a proposal: avformat_write_header may choose another time base for the stream. Packets
    // are therefore rescaled to the stream's value when they are written, never assumed to be in
    // 1/fps.
    stream->time_base = AVRational{1, fps};
    stream->avg_frame_rate = AVRational{fps, 1};

    if (copies(kind)) {
        // No encoder exists when copying, so the stream is described by hand here. The H.264
        // branch fills the same structure from the opened encoder.
        AVCodecParameters* p = stream->codecpar;
        p->codec_type = AVMEDIA_TYPE_VIDEO;
        p->codec_id = AV_CODEC_ID_MJPEG;
        p->width = width;
        p->height = height;
        p->format = AV_PIX_FMT_YUVJ420P;
    } else {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        // Another H.264 encoder may not know the preset and crf options below. Their results are
        // ignored, so it then runs with its own defaults.
        if (codec == nullptr)
            codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (codec == nullptr)
            return Result::failure("Cannot make " + path + ": this FFmpeg has no H.264 encoder");
        self->m_encoder.reset(avcodec_alloc_context3(codec));
        self->m_picture.reset(av_frame_alloc());
        if (!self->m_encoder || !self->m_picture)
            return Result::failure("Cannot make " + path + ": out of memory");
        AVCodecContext* e = self->m_encoder.get();
        // Clearing the lowest bit rounds down: 641x481 becomes 640x480, and addPicture() scales to
        // that size.
        e->width = width & ~1; // 4:2:0 wants even sizes
        e->height = height & ~1;
        e->pix_fmt = AV_PIX_FMT_YUV420P;
        e->time_base = AVRational{1, fps};
        e->framerate = AVRational{fps, 1};
        // Containers such as MP4 keep the H.264 parameter sets in their header instead of in the
        // stream. The flag has to be set before the encoder is opened.
        if (muxer->oformat->flags & AVFMT_GLOBALHEADER)
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        (void)av_opt_set(e->priv_data, "preset", X264Preset, 0);
        (void)av_opt_set(e->priv_data, "crf", X264Crf, 0);
        if (int rc = avcodec_open2(e, codec, nullptr); rc < 0)
            return self->failed("Cannot start the H.264 encoder for", rc);
        // Must follow avcodec_open2, which produces the parameter sets that are copied here.
        if (int rc = avcodec_parameters_from_context(stream->codecpar, e); rc < 0)
            return self->failed("Cannot make", rc);
        // av_frame_get_buffer works from these three fields, so they come first. This one picture
        // is then reused for every frame added.
        self->m_picture->format = e->pix_fmt;
        self->m_picture->width = e->width;
        self->m_picture->height = e->height;
        if (av_frame_get_buffer(self->m_picture.get(), 0) < 0)
            return Result::failure("Cannot make " + path + ": out of memory");
    }
    // Made here, exclusively and never through a link someone left under the name (the output
    // may be in a folder others write to, such as /tmp); the muxer then writes into this file.
    const int made =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (made < 0)
        return avicap::errnoFailure("Cannot make " + path, errno);
    ::close(made);
    if (int rc = avio_open(&muxer->pb, path.c_str(), AVIO_FLAG_WRITE); rc < 0)
        return self->failed("Cannot write", rc);
    if (int rc = avformat_write_header(muxer, nullptr); rc < 0)
        return self->failed("Cannot write", rc);
    return self;
}

std::string ExportVideo::encoderName() const
{
    // An absent encoder is what marks a copying export, here and in finish().
    return m_encoder ? m_encoder->codec->name : "Motion JPEG copied";
}

Result ExportVideo::addBytes(const std::vector<std::uint8_t>& jpeg)
{
    AVPacket* packet = m_packet.get();
    // The packet is reused: av_write_frame leaves its data with the caller, and av_new_packet
    // would not release what is still in it.
    av_packet_unref(packet);
    if (av_new_packet(packet, static_cast<int>(jpeg.size())) < 0)
        return Result::failure("Cannot write " + m_path + ": out of memory");
    std::memcpy(packet->data, jpeg.data(), jpeg.size());
    packet->stream_index = m_stream;
    // Each JPEG decodes without its neighbours, so every frame is a point to seek to.
    packet->flags |= AV_PKT_FLAG_KEY;
    packet->pts = packet->dts = m_next;
    packet->duration = 1;
    // m_next counts frames in units of 1/fps: frame 45 at 30 fps stands at 1.5 seconds, whatever
    // time base the muxer chose. The duration is converted along with it.
    av_packet_rescale_ts(packet, AVRational{1, m_fps}, m_muxer->streams[m_stream]->time_base);
    ++m_next;
    if (int rc = av_write_frame(m_muxer.get(), packet); rc < 0)
        return failed("Cannot write", rc);
    // Output is buffered, so a failed write to the disk may show only here, in the error the I/O
    // context keeps, although the muxer reported success.
    if (int rc = m_muxer->pb->error; rc < 0)
        return failed("Cannot write", rc);
    return Result::success();
}

// Takes out every packet the encoder has ready, which may be none or several for one picture.
// EAGAIN means it wants another picture first, and EOF that finish() has drained it.
Result ExportVideo::writePackets()
{
    AVPacket* packet = m_packet.get();
    for (;;) {
        const int rc = avcodec_receive_packet(m_encoder.get(), packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return Result::success();
        if (rc < 0)
            return failed("Cannot encode a frame of", rc);
        packet->stream_index = m_stream;
        av_packet_rescale_ts(packet, m_encoder->time_base, m_muxer->streams[m_stream]->time_base);
        // This call takes over the packet's data and leaves the packet blank, so the loop can
        // reuse it without releasing anything.
        if (int written = av_interleaved_write_frame(m_muxer.get(), packet); written < 0)
            return failed("Cannot write", written);
        if (int error = m_muxer->pb->error; error < 0)
            return failed("Cannot write", error);
    }
}

Result ExportVideo::addPicture(const AVFrame* source)
{
    AVFrame* picture = m_picture.get();
    // The encoder may still hold a reference to the previous picture for its look-ahead. This
    // gives the frame a buffer of its own then, so the new picture does not overwrite one still
    // waiting to be encoded.
    if (av_frame_make_writable(picture) < 0)
        return Result::failure("Cannot encode " + m_path + ": out of memory");
    const std::uint8_t* const* srcData = source->data;
    if (Result converted = m_converter.convert(
            srcData, source->linesize, static_cast<AVPixelFormat>(source->format), source->width,
            source->height, picture->data, picture->linesize, AV_PIX_FMT_YUV420P, picture->width,
            picture->height, source->colorspace, source->color_range);
        !converted)
        return converted;
    // libswscale copies a 4:2:0 picture of the same size as it is, range and all: a JPEG's
    // full-range values would reach the video range unchanged, its blacks and whites clipped.
    const bool fullRange =
        source->format == AV_PIX_FMT_YUVJ420P ||
        (source->format == AV_PIX_FMT_YUV420P && source->color_range == AVCOL_RANGE_JPEG);
    if (fullRange && source->width == picture->width && source->height == picture->height)
        squeezeToVideoRange(picture);
    picture->pts = m_next++;
    // The encoder cannot refuse the picture for being full, because writePackets() emptied it
    // after the one before.
    if (int rc = avcodec_send_frame(m_encoder.get(), picture); rc < 0)
        return failed("Cannot encode a frame of", rc);
    return writePackets();
}

// Ends the export and is called once, after the last frame. The destructor does not call it, and
// no frame can follow, since the encoder is drained and the output closed.
Result ExportVideo::finish()
{
    if (m_encoder) {
        // A null picture tells the encoder that no more come, so it releases the frames it held
        // back. They have to be written before the trailer, which completes the file's index.
        if (int rc = avcodec_send_frame(m_encoder.get(), nullptr); rc < 0)
            return failed("Cannot encode the last frames of", rc);
        if (Result written = writePackets(); !written)
            return written;
    }
    if (int rc = av_write_trailer(m_muxer.get()); rc < 0)
        return failed("Cannot complete", rc);
    // avio_closep forgets a failed write of the last buffer: it is looked at before.
    avio_flush(m_muxer->pb);
    if (int rc = m_muxer->pb->error; rc < 0)
        return failed("Cannot complete", rc);
    if (int rc = avio_closep(&m_muxer->pb); rc < 0)
        return failed("Cannot complete", rc);
    return Result::success();
}
