// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/avi/RecordingReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>

namespace avicap {

// Decodes the video stream of an AVI file one picture at a time and scales each into the caller's
// BGR buffer. open() builds the demuxer, decoder, frame and packet, and hands out a reader only
// when all of them are ready. next() then asks the decoder for a picture first and feeds it
// another packet only when it has none to give. The frame, the packet and the draining flag carry
// over between calls, so a reader goes forward only and serves one caller at a time.
RecordingReader::~RecordingReader() = default;

Expected<std::unique_ptr<RecordingReader>> RecordingReader::open(const std::string& path)
{
    std::unique_ptr<RecordingReader> self(new RecordingReader);
    self->m_path = path;
    AVFormatContext* format = nullptr;
    // Only AVI files are joined: no guessing at what else a file might be (probing a file of
    // zeros or a large sparse one costs time and logs a warning each time).
    if (int rc = avformat_open_input(&format, path.c_str(), av_find_input_format("avi"), nullptr);
        rc < 0)
        return Result::failure(libavMessage("Cannot read the recording in " + path, rc));
    // Owned from here on, so each early return below also closes the input. A failed
    // avformat_open_input() leaves nothing to close.
    self->m_format.reset(format);
    if (int rc = avformat_find_stream_info(format, nullptr); rc < 0)
        return Result::failure(libavMessage("Cannot read the recording in " + path, rc));
    const AVCodec* decoder = nullptr;
    self->m_stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    // The stream index is negative both when there is no video and when libavcodec has no decoder
    // for it.
    if (self->m_stream < 0 || !decoder)
        return Result::failure("The file " + path + " holds no video that can be read");
    self->m_codec.reset(avcodec_alloc_context3(decoder));
    self->m_frame.reset(av_frame_alloc());
    self->m_packet.reset(av_packet_alloc());
    if (!self->m_codec || !self->m_frame || !self->m_packet)
        return Result::failure("Cannot read the recording in " + path + ": out of memory");
    avcodec_parameters_to_context(self->m_codec.get(), format->streams[self->m_stream]->codecpar);
    // A single thread keeps the decoder from holding back pictures for frame threading.
    self->m_codec->thread_count = 1;
    if (int rc = avcodec_open2(self->m_codec.get(), decoder, nullptr); rc < 0)
        return Result::failure(libavMessage("Cannot decode the recording in " + path, rc));
    return self;
}

Result RecordingReader::convert(std::vector<std::uint8_t>& bgr, int width, int height)
{
    const AVFrame* f = m_frame.get();
    // Rows are packed without padding, so 640 x 480 takes 921600 bytes; the line size of width * 3
    // given below must match this.
    bgr.resize(static_cast<std::size_t>(width) * height * 3);
    std::uint8_t* dstData[4] = {bgr.data(), nullptr, nullptr, nullptr};
    const int dstLinesize[4] = {width * 3, 0, 0, 0};
    return m_converter.convert(f->data, f->linesize, static_cast<AVPixelFormat>(f->format),
                               f->width, f->height, dstData, dstLinesize, AV_PIX_FMT_BGR24, width,
                               height);
}

// Measures bytes taken from the file, not pictures shown: at 25 MB of 100 MB it gives 0.25. The
// demuxer reads ahead in blocks, so this can run slightly ahead of the pictures that next() has
// returned.
double RecordingReader::progress() const
{
    AVIOContext* io = m_format ? m_format->pb : nullptr;
    if (io == nullptr)
        return 0;
    const std::int64_t size = avio_size(io);
    const std::int64_t at = avio_tell(io);
    // avio_size() gives a negative error code when the size is unknown, which also must not reach
    // the division.
    if (size <= 0 || at <= 0)
        return 0;
    return std::min(1.0, static_cast<double>(at) / static_cast<double>(size));
}

Expected<bool> RecordingReader::next(std::vector<std::uint8_t>& bgr, int width, int height,
                                     std::int64_t* position)
{
    for (;;) {
        const int received = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (received == 0) {
            // An AVI video stream counts its time in frames.
            if (position != nullptr) {
                // Places count from the stream's start: with a start time of 5, a timestamp of 7
                // gives 2. A missing or negative start time counts as 0.
                const std::int64_t pts = m_frame->best_effort_timestamp;
                const AVStream* stream = m_format->streams[m_stream];
                *position = pts == AV_NOPTS_VALUE
                                ? -1
                                : pts - std::max<std::int64_t>(stream->start_time == AV_NOPTS_VALUE
                                                                   ? 0
                                                                   : stream->start_time,
                                                               0);
            }
            Result r = convert(bgr, width, height);
            // Released before the result is looked at, so the picture's buffers go back even when
            // the conversion failed.
            av_frame_unref(m_frame.get());
            if (!r)
                return r;
            return true;
        }
        // The decoder reports this once it has been drained, and again on later calls, so next()
        // keeps answering false after the end.
        if (received == AVERROR_EOF)
            return false;
        // Any other failure is a frame that does not decode: it is passed over.
        if (m_draining)
            return false;
        // Reached when the decoder wants more input as well as after a decoding error; both are
        // answered with the next packet.
        const int read = av_read_frame(m_format.get(), m_packet.get());
        // A read error is treated like the end of the file. The null packet tells the decoder that
        // no more input comes, so it gives out the pictures it still holds before it reports the
        // end.
        if (read < 0) {
            m_draining = true;
            avcodec_send_packet(m_codec.get(), nullptr);
            continue;
        }
        // Packets of other streams, such as sound, damaged ones and empty ones are dropped. An
        // empty packet must not reach the decoder, which would take it for the end of the stream.
        const bool usable = m_packet->stream_index == m_stream &&
                            (m_packet->flags & AV_PKT_FLAG_CORRUPT) == 0 && m_packet->size > 0;
        if (usable)
            (void)avcodec_send_packet(m_codec.get(), m_packet.get()); // a bad frame is passed over
        // Done for dropped packets too, since the same packet object is filled again on the next
        // round.
        av_packet_unref(m_packet.get());
    }
}

} // namespace avicap
