// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/network/NetworkStream.h"

#include "platform/avicap/drivers/network/NetworkFailure.h"
#include "platform/avicap/drivers/network/NetworkPicture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace avicap {

// Reads one camera stream packet by packet and gives out either the JPEG as it came or a decoded
// picture. start probes the input, picks the video stream and opens a decoder unless it is Motion
// JPEG; whether m_decoder is set then decides the path each read takes. After Got::Jpeg the
// picture is in m_packet, after Got::Decoded in m_frame. In key-frames-only mode the other packets
// are read but not decoded, and every change of mode waits for a key frame. Where there is a
// PacketBudgetIo, each whole packet renews its budget.
NetworkStream::NetworkStream(AvInputContextPtr input, std::unique_ptr<PacketBudgetIo> io,
                             NetworkUrl url)
    : m_io(std::move(io)), m_input(std::move(input)), m_url(std::move(url)),
      m_packet(av_packet_alloc()), m_frame(av_frame_alloc()), m_scratch(av_frame_alloc())
{
}

NetworkStream::~NetworkStream()
{
    // The demuxer reads through m_io until it is closed.
    m_decoder.reset();
    m_input.reset();
}

std::string NetworkStream::failure(int errorCode) const
{
    // The budget is asked first: once it is used up, the error code only tells how the demuxer
    // took the cut, not its reason.
    if (m_io && m_io->exhausted())
        return "the camera at " + m_url.hostPort() + " sent more than " +
               std::to_string(m_io->budget() >> 20) + " MiB without a whole picture";
    return networkFailure(errorCode, m_url);
}

Expected<std::unique_ptr<NetworkStream>> NetworkStream::start(AvInputContextPtr input,
                                                              std::unique_ptr<PacketBudgetIo> io,
                                                              NetworkUrl url, int threads)
{
    std::unique_ptr<NetworkStream> stream(
        new NetworkStream(std::move(input), std::move(io), std::move(url)));
    if (!stream->m_packet || !stream->m_frame || !stream->m_scratch)
        return Result::failure("Cannot read a camera: out of memory");
    AVFormatContext* context = stream->m_input.get();
    // Reads ahead from the network until the parameters are known, so it can block and fail like
    // any read.
    if (const int found = avformat_find_stream_info(context, nullptr); found < 0)
        return Result::failure(stream->failure(found));
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return Result::failure("the camera at " + stream->m_url.hostPort() +
                               " sends no video stream");
    stream->m_stream = index;
    // Sound and other streams are dropped in the demuxer; read still compares the index in case a
    // packet gets through.
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (static_cast<int>(i) != index)
            context->streams[i]->discard = AVDISCARD_ALL;
    const AVCodecParameters* parameters = context->streams[index]->codecpar;
    stream->m_width = parameters->width;
    stream->m_height = parameters->height;
    // m_decoder stays null here, and that is how read knows to hand on JPEGs.
    if (parameters->codec_id == AV_CODEC_ID_MJPEG)
        return stream; // handed on as it came; each picture checked as it comes
    if (Result fits = NetworkPicture::checkSize(parameters->width, parameters->height); !fits)
        return Result::failure("the camera at " + stream->m_url.hostPort() + " sends " +
                               fits.error());
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr)
        return Result::failure("the camera at " + stream->m_url.hostPort() + " sends " +
                               avcodec_get_name(parameters->codec_id) +
                               ", which this FFmpeg cannot decode");
    stream->m_decoder.reset(avcodec_alloc_context3(codec));
    if (!stream->m_decoder)
        return Result::failure("Cannot start a decoder: out of memory");
    if (const int copied = avcodec_parameters_to_context(stream->m_decoder.get(), parameters);
        copied < 0)
        return Result::failure(libavMessage("Cannot set up the decoder", copied));
    stream->m_decoder->thread_count = threads;
    // A stream's frame dimension is not the camera's: never trust more than the limits.
    stream->m_decoder->max_pixels = NetworkPicture::MaxPixels;
    if (const int opened = avcodec_open2(stream->m_decoder.get(), codec, nullptr); opened < 0)
        return Result::failure(
            libavMessage(std::string("Cannot open the ") + codec->long_name + " decoder", opened));
    return stream;
}

std::string NetworkStream::codecName() const
{
    // Until start has chosen a stream there is no entry to look up.
    if (m_stream < 0)
        return {};
    const AVCodecID id = m_input->streams[m_stream]->codecpar->codec_id;
    switch (id) {
    case AV_CODEC_ID_H264:
        return "H.264";
    case AV_CODEC_ID_HEVC:
        return "H.265";
    case AV_CODEC_ID_MJPEG:
        return "Motion JPEG";
    default:
        break;
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    return descriptor != nullptr ? descriptor->long_name : avcodec_get_name(id);
}

void NetworkStream::setKeyFramesOnly(bool keysOnly)
{
    // Setting the same mode again must not flush, or the pictures up to the next key frame would
    // be lost for nothing.
    if (keysOnly == m_keysOnly)
        return;
    m_keysOnly = keysOnly;
    // Frames after a skipped one lean on it: decoding everything starts at a key frame again.
    m_awaitKey = true;
    // The first picture out after the switch has to be a key picture again.
    m_pictureKeyed = false;
    if (m_decoder)
        avcodec_flush_buffers(m_decoder.get());
}

const std::uint8_t* NetworkStream::jpegData() const
{
    // The bytes belong to the packet and last until the next read, which lets go of them first.
    return m_packet->data;
}

std::size_t NetworkStream::jpegSize() const
{
    return static_cast<std::size_t>(m_packet->size);
}

Expected<NetworkStream::Got> NetworkStream::read()
{
    av_packet_unref(m_packet.get());
    if (const int read = av_read_frame(m_input.get(), m_packet.get()); read < 0)
        return Result::failure(failure(read));
    if (m_packet->stream_index != m_stream)
        return Got::Nothing;
    const bool key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
    // The distance between key frames, from their time stamps: 180000 ticks of a 1/90000 time base
    // are 2000 ms. A stamp that does not move forward gives no distance, but is still kept as the
    // start of the next one.
    if (key && m_packet->pts != AV_NOPTS_VALUE) {
        if (m_haveKeyPts && m_packet->pts > m_lastKeyPts) {
            const AVRational base = m_input->streams[m_stream]->time_base;
            m_keyDistance = std::chrono::milliseconds(
                av_rescale_q(m_packet->pts - m_lastKeyPts, base, AVRational{1, 1000}));
        }
        m_lastKeyPts = m_packet->pts;
        m_haveKeyPts = true;
    }
    // The demuxer hands on what it read of a part the budget cut short.
    if (m_io && m_io->exhausted())
        return Result::failure(failure(AVERROR(EFBIG)));
    if (m_decoder)
        return decode(key);
    // The packet arrived whole, so the next one gets the full budget. This comes after the test
    // for an exhausted budget, which would otherwise miss a packet that was cut.
    if (m_io)
        m_io->renew();
    const Expected<JpegSize> checked = NetworkPicture::checkJpeg(
        m_turbo, m_packet->data, static_cast<std::size_t>(m_packet->size));
    if (!checked)
        return Result::failure("the camera at " + m_url.hostPort() + " sent " + checked.error());
    // Taken from each picture, since a camera may change its size while streaming.
    m_width = checked->width;
    m_height = checked->height;
    return Got::Jpeg;
}

Expected<NetworkStream::Got> NetworkStream::decode(bool key)
{
    // Renewed before any packet is skipped: one that is not decoded was still received whole.
    if (m_io)
        m_io->renew();
    // Key-frames-only mode drops every other packet; after a change of mode the same holds just
    // until the first key frame.
    if ((m_keysOnly || m_awaitKey) && !key)
        return Got::Nothing;
    m_awaitKey = false;
    const int sent = avcodec_send_packet(m_decoder.get(), m_packet.get());
    // A damaged packet is the camera's or the network's; the next key frame mends it.
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return Got::Nothing;
    if (m_keysOnly) {
        // A key frame alone decodes at once: out now, not frames later from the decoder's
        // threads, which then start again.
        (void)avcodec_send_packet(m_decoder.get(), nullptr);
    }
    bool got = false;
    // Takes out everything the decoder has ready and keeps the newest picture. Receiving goes into
    // m_scratch because avcodec_receive_frame clears its target even when it has nothing to give,
    // which would wipe the picture already in m_frame.
    for (;;) {
        const int received = avcodec_receive_frame(m_decoder.get(), m_scratch.get());
        // EAGAIN means the decoder wants more packets, EOF that it was drained by the null packet
        // sent above.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0) {
            // A drained decoder takes no packets until it is flushed, so key-frames-only mode
            // flushes on this way out as well as on the normal one below.
            if (m_keysOnly)
                avcodec_flush_buffers(m_decoder.get());
            return Got::Nothing;
        }
        av_frame_unref(m_frame.get());
        av_frame_move_ref(m_frame.get(), m_scratch.get());
        got = true;
    }
    if (m_keysOnly)
        avcodec_flush_buffers(m_decoder.get());
    if (!got)
        return Got::Nothing;
    // The parser marks a packet of parameter sets alone as key: the pictures after it, decoded
    // without their reference, come out grey until a key picture does.
    if (!m_pictureKeyed && m_frame->key_frame == 0)
        return Got::Nothing;
    // Stays set until the mode changes, so later pictures that are not key pictures pass.
    m_pictureKeyed = true;
    if (Result taken = takeDecoded(); !taken)
        return taken;
    return Got::Decoded;
}

Result NetworkStream::takeDecoded()
{
    const AVFrame* frame = m_frame.get();
    // Checked for each picture: the size seen at the start came from the stream's parameters and
    // can change while it runs.
    if (Result fits = NetworkPicture::checkSize(frame->width, frame->height); !fits)
        return Result::failure("the camera at " + m_url.hostPort() + " sends " + fits.error());
    m_width = frame->width;
    m_height = frame->height;
    return Result::success();
}

} // namespace avicap
