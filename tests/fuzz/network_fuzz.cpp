// SPDX-License-Identifier: GPL-2.0-or-later
// What comes off the network, through the network camera driver's demux-and-decode path from
// memory: the first byte chooses what the bytes are taken for (an HTTP Motion JPEG stream, an
// H.264 or H.265 stream as RTSP's depacketizer hands it on, a Motion JPEG elementary stream, a
// snapshot's answer), the rest is the camera's. Every picture that comes out is checked and
// handed over as the driver hands it to the recording.
#include "FuzzSupport.h"

#include "platform/avicap/drivers/network/NetworkPicture.h"
#include "platform/avicap/drivers/network/NetworkStream.h"
#include "platform/avicap/drivers/network/NetworkUrl.h"
#include "platform/avicap/drivers/network/PacketBudgetIo.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <array>
#include <cstdint>
#include <memory>

namespace {

// Enough packets for a stream's parameters and a few pictures; more only repeats them.
constexpr int MaxPackets = 64;

constexpr std::array<const char*, 4> Demuxers{"mpjpeg", "h264", "hevc", "mjpeg"};

void readStream(const char* demuxer, const std::uint8_t* data, std::size_t size)
{
    auto io = avicap::PacketBudgetIo::fromMemory(data, size,
                                                 avicap::NetworkPicture::MaxJpegBytes + (1u << 20));
    fuzzing::check(io != nullptr);
    AVFormatContext* context = avformat_alloc_context();
    fuzzing::check(context != nullptr);
    context->pb = io->context();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->max_analyze_duration = 2 * AV_TIME_BASE;
    if (avformat_open_input(&context, "", av_find_input_format(demuxer), nullptr) < 0)
        return;
    const auto url = avicap::NetworkUrl::parse("http://camera.invalid/");
    fuzzing::check(url.ok());
    auto stream =
        avicap::NetworkStream::start(avicap::AvInputContextPtr(context), std::move(io), *url, 1);
    if (!stream)
        return;
    avicap::Frame frame;
    for (int i = 0; i < MaxPackets; ++i) {
        if (i == MaxPackets / 2)
            (*stream)->setKeyFramesOnly(true);
        const auto got = (*stream)->read();
        if (!got)
            return;
        if (*got == avicap::NetworkStream::Got::Decoded) {
            const AVFrame* decoded = (*stream)->decoded();
            fuzzing::check(avicap::NetworkPicture::checkSize(decoded->width, decoded->height).ok());
            fuzzing::check(avicap::NetworkPicture::copyDecoded(*decoded, frame).ok());
        } else if (*got == avicap::NetworkStream::Got::Jpeg) {
            fuzzing::check((*stream)->jpegSize() >= 4);
            fuzzing::check((*stream)->jpegData()[0] == 0xFF);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    const std::uint8_t kind = data[0] % (Demuxers.size() + 1);
    if (kind == Demuxers.size()) {
        avicap::TurboJpeg turbo;
        (void)avicap::NetworkPicture::checkJpeg(turbo, data + 1, size - 1);
        return 0;
    }
    readStream(Demuxers[kind], data + 1, size - 1);
    return 0;
}
