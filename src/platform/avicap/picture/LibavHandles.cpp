// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/picture/LibavHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace avicap {

// Frees each kind of libav object with its own call; where that call nulls the pointer it is
// given, only the local parameter is cleared.
void AvCodecContextDeleter::operator()(AVCodecContext* context) const
{
    avcodec_free_context(&context);
}

void AvInputContextDeleter::operator()(AVFormatContext* context) const
{
    avformat_close_input(&context);
}

void AvOutputContextDeleter::operator()(AVFormatContext* context) const
{
    // Closes the file before the context that holds it goes; formats flagged AVFMT_NOFILE have
    // none to close here.
    if (context != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0)
        avio_closep(&context->pb);
    avformat_free_context(context);
}

void AvFrameDeleter::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

void AvPacketDeleter::operator()(AVPacket* packet) const
{
    av_packet_free(&packet);
}

} // namespace avicap
