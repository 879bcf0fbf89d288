// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/network/NetworkOpen.h"

#include "platform/avicap/drivers/network/NetworkFailure.h"
#include "platform/avicap/drivers/network/NetworkInterrupt.h"
#include "platform/avicap/drivers/network/NetworkPicture.h"
#include "platform/avicap/drivers/network/PacketBudgetIo.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <unistd.h>

namespace avicap {

namespace {

// Opens a camera's stream in one of two ways and hands the result to NetworkStream::start. An HTTP
// stream is opened here first, its content type looked at, and its bytes led through a
// PacketBudgetIo that the demuxer then reads from. An RTSP stream is opened by libavformat itself,
// after a separate certificate check where one is due. Failures of the network steps go through
// interruptedOr, so that a stop or a passed deadline is reported instead of the libav error it
// caused.
constexpr const char* SystemCaFile = "/etc/ssl/certs/ca-certificates.crt";

void setTlsCheck(AVDictionary** options, const NetworkCamera& camera)
{
    if (camera.acceptSelfSigned) {
        av_dict_set(options, "tls_verify", "0", 0);
        return;
    }
    av_dict_set(options, "tls_verify", "1", 0);
    // The bundle's path differs between systems, so the option is set only where this file can be
    // read.
    if (::access(SystemCaFile, R_OK) == 0)
        av_dict_set(options, "ca_file", SystemCaFile, 0);
}

// libavformat's RTSP client hands no options to its TLS connection: the certificate of an
// rtsps:// camera is checked on a connection of its own first, with the same trust.
Result checkRtspsCertificate(const NetworkCamera& camera, const NetworkUrl& url,
                             NetworkInterrupt& interrupt)
{
    AVDictionary* options = nullptr;
    setTlsCheck(&options, camera);
    // The connection is made to a host and port; this is the name the certificate has to carry.
    av_dict_set(&options, "verifyhost", url.host().c_str(), 0);
    AvDictionaryPtr held(options);
    AVIOContext* io = nullptr;
    const AVIOInterruptCB callback = interrupt.callback();
    // avio_open2 frees the dictionary it is given and puts one with the unused options in its
    // place. The owner therefore lets go before the call and takes back whatever pass holds after
    // it; keeping hold would free the first dictionary twice.
    AVDictionary* pass = held.release();
    const int opened = avio_open2(&io, ("tls://" + url.hostPort()).c_str(), AVIO_FLAG_READ_WRITE,
                                  &callback, &pass);
    held.reset(pass);
    if (opened < 0)
        return Result::failure(interruptedOr(interrupt, networkFailure(opened, url)));
    // This connection has served its purpose with the handshake; the RTSP client makes its own.
    avio_closep(&io);
    return Result::success();
}

bool streamType(const std::string& mime)
{
    // A camera that names no type gets the benefit of the doubt, and the demuxer decides later.
    // rfind with position 0 matches a prefix only: "multipart/x-mixed-replace;boundary=x" passes,
    // "text/html" (a login or error page) does not.
    return mime.empty() || mime.rfind("multipart/", 0) == 0 || mime.rfind("image/", 0) == 0 ||
           mime.rfind("video/", 0) == 0 || mime == "application/octet-stream";
}

} // namespace

void AvDictionaryDeleter::operator()(AVDictionary* dictionary) const
{
    // av_dict_free wants the pointer's address and sets it to null; here that is only the
    // parameter's copy. It also frees the entries.
    av_dict_free(&dictionary);
}

AvDictionaryPtr networkOptions(const NetworkCamera& camera, const NetworkUrl& url, bool tcp)
{
    AVDictionary* options = nullptr;
    if (url.rtsp()) {
        // With both, a camera that refuses UDP (461) is asked again for TCP by FFmpeg itself.
        av_dict_set(&options, "rtsp_transport", tcp ? "tcp" : "udp+tcp", 0);
    } else {
        av_dict_set(&options, "user_agent", "lapsecam", 0);
        // One answer at a time; the camera's own keep-alive is not needed at an interval.
        av_dict_set(&options, "multiple_requests", "0", 0);
    }
    // An rtsps camera is left out because checkRtspsCertificate sets these options on its own
    // connection.
    if (url.secure() && !url.rtsp())
        setTlsCheck(&options, camera);
    return AvDictionaryPtr(options);
}

std::string interruptedOr(const NetworkInterrupt& interrupt, const std::string& failure)
{
    // The stop is asked about first: when the deadline has passed as well, the text is still
    // "stopped".
    if (interrupt.stopped())
        return "stopped";
    if (interrupt.expired())
        return interrupt.cause();
    return failure;
}

Expected<std::unique_ptr<NetworkStream>> openNetworkStream(const NetworkCamera& camera,
                                                           const NetworkUrl& url, bool tcp,
                                                           NetworkInterrupt& interrupt)
{
    // The callback carries a pointer to interrupt, and the format context keeps it for later reads
    // too, so interrupt must outlive the stream returned.
    const AVIOInterruptCB callback = interrupt.callback();
    AvDictionaryPtr options = networkOptions(camera, url, tcp);
    std::unique_ptr<PacketBudgetIo> budget;
    if (!url.rtsp()) {
        AVIOContext* source = nullptr;
        AVDictionary* pass = options.release();
        const int opened =
            avio_open2(&source, url.forLibav().c_str(), AVIO_FLAG_READ, &callback, &pass);
        options.reset(pass);
        if (opened < 0)
            return Result::failure(interruptedOr(interrupt, networkFailure(opened, url)));
        std::uint8_t* mime = nullptr;
        std::string type;
        // The type is an option of the HTTP protocol beneath the I/O context, which the search
        // through the children reaches. The string is a copy to be freed; av_free takes null as
        // well.
        if (av_opt_get(source, "mime_type", AV_OPT_SEARCH_CHILDREN, &mime) >= 0 && mime != nullptr)
            type = reinterpret_cast<const char*>(mime);
        av_free(mime);
        if (!streamType(type)) {
            avio_closep(&source);
            return Result::failure("the camera at " + url.hostPort() + " answered with " + type +
                                   ", not a video stream (is this its stream's address?)");
        }
        // 16 MiB for the largest JPEG taken and 1 MiB for what surrounds it: 17 MiB in all. When
        // wrap gives nothing, source is still this function's to close.
        budget = PacketBudgetIo::wrap(source, NetworkPicture::MaxJpegBytes + (1u << 20));
        if (!budget) {
            avio_closep(&source);
            return Result::failure("Cannot read a camera: out of memory");
        }
    } else if (url.secure() && !camera.acceptSelfSigned) {
        if (Result checked = checkRtspsCertificate(camera, url, interrupt); !checked)
            return checked;
    }

    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr)
        return Result::failure("Cannot read a camera: out of memory");
    context->interrupt_callback = callback;
    if (budget) {
        // With the flag set, closing the input leaves pb alone; it belongs to budget, which goes
        // to the stream along with the context.
        context->pb = budget->context();
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // The stream's parameters come with its first pictures; a camera is not a file to analyse.
    context->max_analyze_duration = 2 * AV_TIME_BASE;
    // For HTTP the options already went into avio_open2 above; only RTSP still has them to give.
    AVDictionary* pass = budget ? nullptr : options.release();
    const int opened =
        avformat_open_input(&context, budget ? "" : url.forLibav().c_str(), nullptr, &pass);
    options.reset(pass);
    if (opened < 0) // avformat_open_input freed the context
        return Result::failure(interruptedOr(interrupt, networkFailure(opened, url)));
    auto stream = NetworkStream::start(AvInputContextPtr(context), std::move(budget), url);
    // start reads from the network too, so the interrupt may be what ended it.
    if (!stream)
        return Result::failure(interruptedOr(interrupt, stream.error()));
    return stream;
}

} // namespace avicap
