// SPDX-License-Identifier: GPL-2.0-or-later
#include "export/ExportRecording.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using avicap::Expected;
using avicap::Result;

// Reads one recorded AVI file, giving its frames as stored bytes or as decoded pictures. open()
// first asks RecordedFrames for an index; with one, each frame is read at its own offset. Without
// one, libavformat walks the file once to note the timestamp of each video packet, and the file is
// then opened again from its start. bytes() and picture() follow whichever way open() settled on.
// They share one packet, one frame and one decoder, with m_fed and m_demuxed marking how far
// decoder and demuxer have come, so going backwards can mean decoding again from an earlier frame.
ExportRecording::~ExportRecording() = default;

Expected<std::unique_ptr<ExportRecording>> ExportRecording::open(const std::string& path)
{
    // make_unique cannot reach the private constructor, hence the plain new. An early return below
    // destroys the half-built object.
    std::unique_ptr<ExportRecording> self(new ExportRecording);
    self->m_path = path;
    // Never a device or a FIFO in place of a file: an export only reads recordings.
    self->m_fd =
        win::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!self->m_fd)
        return avicap::errnoFailure("Cannot read " + path, errno);
    struct stat info
    {
    };
    // The type is asked of the open descriptor rather than of the path, so it belongs to the file
    // that was opened. O_NONBLOCK is what lets the opening of a FIFO return without waiting for a
    // writer.
    if (::fstat(self->m_fd.get(), &info) != 0)
        return avicap::errnoFailure("Cannot read " + path, errno);
    if (!S_ISREG(info.st_mode))
        return Result::failure("Cannot read " + path + ": it is not a regular file");
    self->m_modifiedMicros =
        std::int64_t(info.st_mtim.tv_sec) * 1000000 + info.st_mtim.tv_nsec / 1000;

    // There are three outcomes: an error ends the opening, frames are taken over here, and an
    // empty optional sends the file on to the demuxer below.
    auto own = avicap::RecordedFrames::read(self->m_fd.get());
    if (!own)
        return Result::failure("Cannot read " + path + ": " + own.error());
    if (*own) {
        self->m_own = std::move(**own);
        const avicap::RecordedFrames& r = *self->m_own;
        for (const avicap::RecordedFrame& frame : r.frames) {
            // A frame without a time still gets its entry, because frames() is the size of m_times
            // and positions index it.
            self->m_times.push_back(frame.time ? std::optional<std::int64_t>(frame.time->utcMicros)
                                               : std::nullopt);
            // Each offset is kept once, in the order it first appears: frames at 7200, 7200 and
            // 3600 seconds leave 7200, 3600.
            if (frame.time && std::find(self->m_offsets.begin(), self->m_offsets.end(),
                                        frame.time->utcOffsetSeconds) == self->m_offsets.end())
                self->m_offsets.push_back(frame.time->utcOffsetSeconds);
        }
        self->m_periodMicros = r.microSecPerFrame;
        self->m_damage = r.damage;
        self->m_width = r.format.width;
        self->m_height = std::abs(r.format.height);
        // av_codec_get_id wants a list of tag tables ended by a null pointer. A code it does not
        // find gives AV_CODEC_ID_NONE; the file still opens, and openDecoder() reports the missing
        // decoder when a picture is asked for.
        const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
        self->m_codecId = r.format.uncompressed() ? AV_CODEC_ID_RAWVIDEO
                                                  : av_codec_get_id(tags, r.format.compression);
        // Each Motion JPEG picture stands alone; an H.264 frame leans on those back to its key
        // frame, which the scanner finds; FFV1 keeps its coder's state from frame to frame, its
        // key frames unknown to the index here: it is decoded from its first frame on.
        self->m_intraOnly = self->m_codecId == AV_CODEC_ID_MJPEG;
        self->m_keyFramesKnown = r.format.compression == avicap::makeFourcc('H', '2', '6', '4');
        return self;
    }

    // Another maker's AVI: its frames counted once through the demuxer.
    if (Result opened = self->openDemuxer(); !opened)
        return opened;
    AVPacket* packet = self->m_packet.get();
    // A position counts the packets of the video stream that hold data. demuxTo() and
    // decodeForeign() count by the same test; if one of them changed alone, positions would point
    // at different frames. The timestamp noted here is what decodeForeign() later looks for, with
    // the decoding time standing in where no presentation time is given.
    while (av_read_frame(self->m_demuxer.get(), packet) >= 0) {
        if (packet->stream_index == self->m_stream && packet->size > 0)
            self->m_foreignPts.push_back(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts);
        av_packet_unref(packet);
    }
    const AVStream* stream = self->m_demuxer->streams[self->m_stream];
    // A time base of 1/25 second gives 40000 microseconds. The average frame rate steps in only
    // when the time base comes to less than one microsecond and is cut to 0.
    self->m_periodMicros = static_cast<std::int64_t>(av_q2d(stream->time_base) * 1e6);
    if (self->m_periodMicros <= 0 && stream->avg_frame_rate.num > 0)
        self->m_periodMicros = static_cast<std::int64_t>(1e6 / av_q2d(stream->avg_frame_rate));
    self->m_times.assign(self->m_foreignPts.size(), std::nullopt);
    self->m_width = stream->codecpar->width;
    self->m_height = stream->codecpar->height;
    self->m_codecId = stream->codecpar->codec_id;
    self->m_intraOnly = false;
    // Counting left the demuxer at the end of the file; opening it again goes back to the first
    // frame and sets m_demuxed to 0.
    if (Result reopened = self->openDemuxer(); !reopened)
        return reopened;
    return self;
}

std::string ExportRecording::codecName() const
{
    return avcodec_get_name(m_codecId);
}

// Opens the file at its start, replacing a demuxer already open, and so also serves to go back.
// The decoder is dropped with it, because its state belongs to the packets read before; whoever
// wants pictures calls openDecoder() afterwards.
Result ExportRecording::openDemuxer()
{
    AVFormatContext* format = nullptr;
    if (int rc = avformat_open_input(&format, m_path.c_str(), av_find_input_format("avi"), nullptr);
        rc < 0)
        return Result::failure(avicap::libavMessage("Cannot read " + m_path, rc));
    // avformat_open_input frees the context itself when it fails, so ownership is taken only after
    // it succeeds.
    m_demuxer.reset(format);
    if (int rc = avformat_find_stream_info(format, nullptr); rc < 0)
        return Result::failure(avicap::libavMessage("Cannot read " + m_path, rc));
    m_stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_stream < 0)
        return Result::failure("Cannot read " + m_path + ": it holds no video");
    if (!m_packet)
        m_packet.reset(av_packet_alloc());
    m_demuxed = 0;
    m_decoder.reset();
    return Result::success();
}

// Keeps a decoder that exists, so it can be called before each frame. A new one takes its
// parameters from the demuxer's stream when there is a demuxer, else from the format stored in the
// file, and starts with m_fed at -1: nothing fed yet.
Result ExportRecording::openDecoder()
{
    if (m_decoder)
        return Result::success();
    const AVCodec* codec = avcodec_find_decoder(m_codecId);
    if (codec == nullptr)
        return Result::failure("Cannot decode " + m_path + ": no decoder for its " + codecName() +
                               " frames");
    m_decoder.reset(avcodec_alloc_context3(codec));
    m_frame.reset(av_frame_alloc());
    if (!m_packet)
        m_packet.reset(av_packet_alloc());
    if (!m_decoder || !m_frame || !m_packet)
        return Result::failure("Cannot decode " + m_path + ": out of memory");
    if (m_demuxer) {
        avcodec_parameters_to_context(m_decoder.get(), m_demuxer->streams[m_stream]->codecpar);
    } else {
        m_decoder->width = m_width;
        m_decoder->height = m_height;
        const std::vector<std::uint8_t>& extra = m_own->format.extradata;
        // libavcodec frees extradata together with the context, so it must come from libav's own
        // allocator. The zeroed padding is there because its parsers may read past the end.
        if (!extra.empty()) {
            m_decoder->extradata =
                static_cast<std::uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (m_decoder->extradata == nullptr)
                return Result::failure("Cannot decode " + m_path + ": out of memory");
            std::memcpy(m_decoder->extradata, extra.data(), extra.size());
            m_decoder->extradata_size = static_cast<int>(extra.size());
        }
    }
    // decodeOwn() looks for a picture right after sending its packet; decoding frames on several
    // threads would hold pictures back.
    m_decoder->thread_count = 1;
    if (int rc = avcodec_open2(m_decoder.get(), codec, nullptr); rc < 0)
        return Result::failure(avicap::libavMessage("Cannot decode " + m_path, rc));
    m_fed = -1;
    return Result::success();
}

// Reads on until the packet of position lies in m_packet, which the caller then releases; false
// means the file ended first. With m_demuxed at 5, position 5 is the next packet. With it at 6
// that packet has gone by, so the file is opened again and read from its start.
Expected<bool> ExportRecording::demuxTo(std::uint32_t position)
{
    if (position < m_demuxed)
        if (Result reopened = openDemuxer(); !reopened)
            return reopened;
    AVPacket* packet = m_packet.get();
    while (av_read_frame(m_demuxer.get(), packet) >= 0) {
        // The increment stands last, so packets of other streams and empty ones are not counted.
        if (packet->stream_index == m_stream && packet->size > 0 && ++m_demuxed == position + 1)
            return true;
        av_packet_unref(packet);
    }
    return false;
}

Expected<std::vector<std::uint8_t>> ExportRecording::bytes(std::uint32_t position)
{
    if (position >= frames())
        return Result::failure("No frame " + std::to_string(position) + " in " + m_path);
    if (m_own) {
        const avicap::RecordedFrame& frame = m_own->frames[position];
        std::vector<std::uint8_t> data(frame.size);
        std::size_t done = 0;
        // pread may return fewer bytes than asked or be interrupted by a signal, so it is repeated
        // until the frame is full. A return of 0 means the file ends inside the frame; errno is
        // not set then, and EIO is reported in its place.
        while (done < data.size()) {
            const ssize_t n = ::pread(m_fd.get(), data.data() + done, data.size() - done,
                                      static_cast<off_t>(frame.offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return avicap::errnoFailure("Cannot read a frame of " + m_path,
                                            n < 0 ? errno : EIO);
            done += static_cast<std::size_t>(n);
        }
        // A picture cut short or overwritten (a damaged hour) lacks its end of image; the
        // chunk's pad or a camera's zeros may follow it.
        if (m_codecId == AV_CODEC_ID_MJPEG) {
            // Zeros at the end are passed over before FF D9, the JPEG end marker, is looked for:
            // data ending in FF D9 00 00 is accepted, FF D9 00 12 is not. Only the end index
            // moves, so the frame is returned with its zeros, at its recorded length.
            std::size_t end = data.size();
            while (end > 2 && data[end - 1] == 0)
                --end;
            if (end < 2 || data[end - 2] != 0xFF || data[end - 1] != 0xD9)
                return Result::failure("Frame " + std::to_string(position) + " of " + m_path +
                                       " is damaged: its picture has no end");
        }
        return data;
    }
    const Expected<bool> found = demuxTo(position);
    if (!found)
        return found.result();
    if (!*found)
        return Result::failure("Cannot read frame " + std::to_string(position) + " of " + m_path);
    // The bytes are copied because the packet is released right after, ready for the next read.
    std::vector<std::uint8_t> data(m_packet->data, m_packet->data + m_packet->size);
    av_packet_unref(m_packet.get());
    return data;
}

// Gives a picture, or null when the decoder wants more input or has been drained, or an error. The
// picture lives in m_frame, so each call ends the one handed out before.
Expected<const AVFrame*> ExportRecording::receive()
{
    av_frame_unref(m_frame.get());
    const int rc = avcodec_receive_frame(m_decoder.get(), m_frame.get());
    if (rc == 0)
        return static_cast<const AVFrame*>(m_frame.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
        return static_cast<const AVFrame*>(nullptr);
    return Result::failure(avicap::libavMessage("Cannot decode a frame of " + m_path, rc));
}

Expected<const AVFrame*> ExportRecording::uncompressed(const std::vector<std::uint8_t>& dib)
{
    // BI_RGB: BGR24 rows bottom-up, each padded to 4 bytes.
    const std::size_t stride = (static_cast<std::size_t>(m_width) * 3 + 3) & ~std::size_t(3);
    // At a width of 5 a row has 15 bytes of pixels in a stride of 16, so a picture 4 rows high
    // needs 64 bytes. Longer data is accepted and its tail ignored.
    if (dib.size() < stride * static_cast<std::size_t>(m_height))
        return Result::failure("A frame of " + m_path + " is shorter than its picture");
    if (!m_frame)
        m_frame.reset(av_frame_alloc());
    av_frame_unref(m_frame.get());
    m_frame->format = AV_PIX_FMT_BGR24;
    m_frame->width = m_width;
    m_frame->height = m_height;
    if (av_frame_get_buffer(m_frame.get(), 0) < 0)
        return Result::failure("Cannot decode " + m_path + ": out of memory");
    // Row y is taken from row m_height - 1 - y of the data, which turns the picture upright. Rows
    // are copied one by one because the frame's linesize may differ from the stride of the data.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(m_frame->data[0] + static_cast<std::ptrdiff_t>(y) * m_frame->linesize[0],
                    dib.data() + stride * static_cast<std::size_t>(m_height - 1 - y),
                    static_cast<std::size_t>(m_width) * 3);
    return static_cast<const AVFrame*>(m_frame.get());
}

// Feeds the decoder stored frames up to position and keeps the picture that follows the last one.
// Uncompressed frames need no decoder and are only copied into an AVFrame.
Expected<const AVFrame*> ExportRecording::decodeOwn(std::uint32_t position)
{
    if (m_codecId == AV_CODEC_ID_RAWVIDEO) {
        const auto dib = bytes(position);
        if (!dib)
            return dib.result();
        return uncompressed(*dib);
    }
    if (Result opened = openDecoder(); !opened)
        return opened;
    // A frame that leans on those before it is decoded after them, back to a key frame.
    std::int64_t start = position;
    if (!m_intraOnly) {
        // key stays 0 when the key frames are not known, which makes the first frame of the file
        // the starting point.
        std::int64_t key = 0;
        if (m_keyFramesKnown)
            for (key = position; key > 0 && !m_own->frames[static_cast<std::size_t>(key)].keyFrame;)
                --key;
        // The decoder can go on only if it stands between the key frame and position. With key 20
        // and position 25, m_fed at 22 goes on with 23, while 10, 25 or 30 start again at 20.
        start = m_fed >= key && m_fed < position ? m_fed + 1 : key;
        if (start == key && m_fed >= 0) {
            // Made anew: a decoder's state after a frame of its own is not the file's first.
            m_decoder.reset();
            if (Result opened = openDecoder(); !opened)
                return opened;
        }
    }
    const AVFrame* last = nullptr;
    for (std::int64_t p = start; p <= position; ++p) {
        const auto data = bytes(static_cast<std::uint32_t>(p));
        if (!data)
            return data.result();
        // av_new_packet does not release what the packet held, so that is done first. It also adds
        // the padding that libavcodec may read past the data, which the vector does not have.
        av_packet_unref(m_packet.get());
        if (av_new_packet(m_packet.get(), static_cast<int>(data->size())) < 0)
            return Result::failure("Cannot decode " + m_path + ": out of memory");
        std::memcpy(m_packet->data, data->data(), data->size());
        m_fed = p;
        if (int rc = avcodec_send_packet(m_decoder.get(), m_packet.get()); rc < 0) {
            m_fed = -1;
            return Result::failure(avicap::libavMessage("Cannot decode a frame of " + m_path, rc));
        }
        const auto got = receive();
        if (!got)
            return got;
        last = *got;
    }
    // A null on the way to position does no harm, as each round replaces last; only the answer
    // after the packet of position counts.
    if (last == nullptr)
        return Result::failure("Cannot decode frame " + std::to_string(position) + " of " + m_path);
    return last;
}

// Finds a picture by its timestamp instead of by counting: packets are fed in file order until a
// picture carries the time noted for position in open(), and earlier pictures are dropped.
Expected<const AVFrame*> ExportRecording::decodeForeign(std::uint32_t position)
{
    const std::int64_t wanted = m_foreignPts[position];
    if (Result opened = openDecoder(); !opened)
        return opened;
    // With m_fed at 7, a request for 7 or less starts over from the beginning of the file, while 8
    // reads on. openDemuxer() has dropped the decoder, so it has to be made again.
    if (position < m_fed + 1 && position < m_demuxed) {
        if (Result reopened = openDemuxer(); !reopened)
            return reopened;
        if (Result opened = openDecoder(); !opened)
            return opened;
    }
    for (;;) {
        // Waiting pictures are taken before more is read, since a decoder with output pending can
        // refuse new packets.
        const auto got = receive();
        if (!got)
            return got;
        if (*got != nullptr) {
            const std::int64_t pts = (*got)->best_effort_timestamp;
            if (pts == wanted) {
                m_fed = position;
                return got;
            }
            // Pictures come out in the order of their timestamps, so a later one means the wanted
            // one will not follow.
            if (pts > wanted)
                return Result::failure("Cannot decode frame " + std::to_string(position) + " of " +
                                       m_path);
            continue;
        }
        AVPacket* packet = m_packet.get();
        bool sent = false;
        while (!sent && av_read_frame(m_demuxer.get(), packet) >= 0) {
            if (packet->stream_index == m_stream && packet->size > 0) {
                ++m_demuxed;
                (void)avcodec_send_packet(m_decoder.get(), packet); // a bad frame is passed over
                sent = true;
            }
            av_packet_unref(packet);
        }
        if (!sent) {
            (void)avcodec_send_packet(m_decoder.get(), nullptr);
            const auto drained = receive();
            if (!drained || *drained == nullptr || (*drained)->best_effort_timestamp != wanted)
                return Result::failure("Cannot decode frame " + std::to_string(position) + " of " +
                                       m_path);
            return drained;
        }
    }
}

Expected<const AVFrame*> ExportRecording::picture(std::uint32_t position)
{
    // Checked here for both ways of decoding, as they index their vectors by position without a
    // test of their own.
    if (position >= frames())
        return Result::failure("No frame " + std::to_string(position) + " in " + m_path);
    return m_own ? decodeOwn(position) : decodeForeign(position);
}
