// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/encode/LibavEncoder.h"

#include "platform/avicap/base/Frame.h"
#include "platform/avicap/picture/JpegPlanes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

namespace avicap {

namespace {

// Encodes pictures to H.264 or FFV1 through libavcodec, one packet out for each frame in. The
// codec context, one AVFrame and one AVPacket are set up in create and reused for every picture. A
// BGR picture goes to encode, which converts it into the AVFrame and calls encodeFilled itself. A
// YUV frame that takesYuvFrame accepts goes to fillFrom instead, and the caller may draw on the
// planes before calling encodeFilled. Both routes share the running timestamp and the pending key
// frame request.
const char* encoderName(EncoderKind kind)
{
    return kind == EncoderKind::H264 ? "libx264" : "ffv1";
}

} // namespace

LibavEncoder::~LibavEncoder() = default;

// The kind is tested first because encoderName answers "ffv1" for everything but H.264; without
// the test another kind would count as present wherever FFV1 is.
bool LibavEncoder::present(EncoderKind kind)
{
    return (kind == EncoderKind::Lossless || kind == EncoderKind::H264) &&
           avcodec_find_encoder_by_name(encoderName(kind)) != nullptr;
}

// Options are set before avcodec_open2, which reads them, and the stream format is filled in after
// it, since the extradata is only there once the encoder is open. On failure the half-built object
// is dropped with what it holds.
Expected<std::unique_ptr<FrameEncoder>> LibavEncoder::create(const EncoderChoice& choice, int width,
                                                             int height)
{
    const char* codecName = encoderName(choice.kind);
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName);
    if (!codec)
        return Result::failure(std::string("This build of libavcodec has no ") + codecName +
                               " encoder");
    std::unique_ptr<LibavEncoder> self(new LibavEncoder);
    self->m_context.reset(avcodec_alloc_context3(codec));
    self->m_frame.reset(av_frame_alloc());
    self->m_packet.reset(av_packet_alloc());
    if (!self->m_context || !self->m_frame || !self->m_packet)
        return Result::failure(std::string("Cannot start the ") + codecName +
                               " encoder: out of memory");

    AVCodecContext* context = self->m_context.get();
    context->width = width;
    context->height = height;
    // Timestamps count in units of 1/25 second, and m_pts goes up by one per frame, so frame 50 is
    // at two seconds whenever it was really captured.
    context->time_base = AVRational{1, 25};
    context->framerate = AVRational{25, 1};
    // The service runs on one thread; a frame is encoded when it is recorded.
    context->thread_count = 1;
    if (choice.kind == EncoderKind::H264) {
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        // What the converter gives (libswscale's default): players guess Rec. 709 for an
        // untagged HD stream and shift every colour.
        context->colorspace = AVCOL_SPC_SMPTE170M;
        context->color_range = AVCOL_RANGE_MPEG;
        // At most 60 frames from one key frame to the next, 2.4 seconds at the nominal 25 frames a
        // second.
        context->gop_size = 60;
        // A B-frame needs a later frame before it can be coded, but encodeFilled expects a packet
        // straight after each frame. The zerolatency tune below serves the same rule by switching
        // off x264's lookahead.
        context->max_b_frames = 0;
        av_opt_set(context->priv_data, "preset", "veryfast", 0);
        av_opt_set(context->priv_data, "tune", "zerolatency", 0);
        // Quality 100 gives rate factor 16 (near transparent), 85 about 23 (x264's default).
        const double crf = std::clamp(16.0 + (100 - choice.quality) * 0.45, 0.0, 51.0);
        // Each step of quality is worth 0.45: quality 85 gives 22.75, and quality 20 would give
        // 52, which the clamp holds at 51.
        av_opt_set_double(context->priv_data, "crf", crf, 0);
    } else {
        context->pix_fmt = AV_PIX_FMT_BGR0; // lossless from the BGR24 pictures
    }
    if (int rc = avcodec_open2(context, codec, nullptr); rc < 0)
        return Result::failure(
            libavMessage(std::string("Cannot start the ") + codecName + " encoder", rc));

    AVFrame* frame = self->m_frame.get();
    frame->format = context->pix_fmt;
    frame->width = width;
    frame->height = height;
    // The buffers are sized from the format, width and height set just above, so those have to
    // come first; 0 leaves the alignment to libavutil.
    if (int rc = av_frame_get_buffer(frame, 0); rc < 0)
        return Result::failure(libavMessage("Cannot allocate an encoder picture", rc));

    // av_codec_get_tag takes a list of tag tables that ends with a null pointer.
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    const unsigned int tag = av_codec_get_tag(tags, codec->id);
    self->m_format.handler = tag;
    self->m_format.compression = tag;
    self->m_format.bitCount = 24;
    self->m_format.width = width;
    self->m_format.height = height;
    self->m_format.intraOnly = choice.kind == EncoderKind::Lossless;
    // Copied because the context owns this memory; some encoders give none, and the format's
    // extradata then stays empty.
    if (context->extradata && context->extradata_size > 0)
        self->m_format.extradata.assign(context->extradata,
                                        context->extradata + context->extradata_size);
    return self;
}

Result LibavEncoder::encode(const std::uint8_t* bgr, int stride, EncodedPicture& out)
{
    AVFrame* frame = m_frame.get();
    // The encoder may still hold a reference to the last picture's buffers. This call then gives
    // the frame new ones, so the plane pointers are read only after it.
    if (int rc = av_frame_make_writable(frame); rc < 0)
        return Result::failure(libavMessage("Cannot prepare an encoder picture", rc));
    const std::uint8_t* srcData[4] = {bgr, nullptr, nullptr, nullptr};
    const int srcLinesize[4] = {stride, 0, 0, 0};
    if (Result converted = m_converter.convert(
            srcData, srcLinesize, AV_PIX_FMT_BGR24, m_format.width, m_format.height, frame->data,
            frame->linesize, static_cast<AVPixelFormat>(frame->format), m_format.width,
            m_format.height);
        !converted)
        return converted;
    return encodeFilled(out);
}

bool LibavEncoder::takesYuvFrame(const Frame& frame) const
{
    // The two named matrices are the same Rec. 601 one, and a frame that names no matrix is taken
    // as Rec. 601 too.
    const bool rec601 = frame.colorSpace == AVCOL_SPC_UNSPECIFIED ||
                        frame.colorSpace == AVCOL_SPC_SMPTE170M ||
                        frame.colorSpace == AVCOL_SPC_BT470BG;
    // Its unscaled conversions between YUV layouts keep the values' range as well: only the
    // stream's own, limited, is taken as it is.
    const bool limited = frame.colorRange != AVCOL_RANGE_JPEG &&
                         frame.pixelFormat != AV_PIX_FMT_YUVJ420P &&
                         frame.pixelFormat != AV_PIX_FMT_YUVJ422P;
    // The first test turns down every frame for FFV1, whose picture is BGR0. A frame of another
    // size is refused as well and takes the BGR24 route.
    return m_frame->format == AV_PIX_FMT_YUV420P && rec601 && limited &&
           frame.width == m_format.width && frame.height == m_format.height &&
           JpegPlanes::takes(frame);
}

// Call it only for a frame that takesYuvFrame accepted: the loop below hands out three planes, as
// YUV420P has. They point into m_frame and are meant to be drawn on before encodeFilled sends it.
Expected<FrameEncoder::Planes> LibavEncoder::fillFrom(const Frame& frame)
{
    AVFrame* picture = m_frame.get();
    if (int rc = av_frame_make_writable(picture); rc < 0)
        return Result::failure(libavMessage("Cannot prepare an encoder picture", rc));
    if (Result converted = m_converter.convertFrame(frame, picture->data, picture->linesize,
                                                    static_cast<AVPixelFormat>(picture->format),
                                                    m_format.width, m_format.height);
        !converted)
        return converted;
    Planes planes;
    for (int i = 0; i < 3; ++i) {
        planes.data[i] = picture->data[i];
        planes.strides[i] = picture->linesize[i];
    }
    return planes;
}

Result LibavEncoder::encodeFilled(EncodedPicture& out)
{
    AVFrame* frame = m_frame.get();
    // Goes up even when the encoder then fails, so no timestamp is sent twice.
    frame->pts = m_pts++;
    frame->pict_type = m_afresh ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (int rc = avcodec_send_frame(m_context.get(), frame); rc < 0)
        return Result::failure(libavMessage("Cannot encode a frame", rc));
    AVPacket* packet = m_packet.get();
    // Asked once per frame, so an encoder that only wants more input counts as a failure here. One
    // thread, no B-frames and zero latency are what make the packet ready at once.
    if (int rc = avcodec_receive_packet(m_context.get(), packet); rc < 0)
        return Result::failure(libavMessage("The encoder gave no packet for a frame", rc));
    // The bytes are copied out before av_packet_unref lets go of them.
    out.data.assign(packet->data, packet->data + packet->size);
    out.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(packet);
    // Cleared only after a packet came out, so a key frame request outlives a frame that failed.
    m_afresh = false;
    return Result::success();
}

} // namespace avicap
