// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Owning pointers for the objects of libavcodec and libavformat, each freed by its own call.

#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace avicap {

struct AvCodecContextDeleter
{
    void operator()(AVCodecContext* context) const;
};
struct AvInputContextDeleter // a context opened with avformat_open_input
{
    void operator()(AVFormatContext* context) const;
};
struct AvOutputContextDeleter // a context of avformat_alloc_output_context2, its file closed
{
    void operator()(AVFormatContext* context) const;
};
struct AvFrameDeleter
{
    void operator()(AVFrame* frame) const;
};
struct AvPacketDeleter
{
    void operator()(AVPacket* packet) const;
};

using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextDeleter>;
using AvInputContextPtr = std::unique_ptr<AVFormatContext, AvInputContextDeleter>;
using AvOutputContextPtr = std::unique_ptr<AVFormatContext, AvOutputContextDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;

} // namespace avicap
