// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/network/SnapshotFetch.h"

#include "platform/avicap/drivers/network/NetworkFailure.h"
#include "platform/avicap/drivers/network/NetworkPicture.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <memory>

namespace avicap {

namespace {

// Fetches one still picture over HTTP into memory and returns it only when it passes the JPEG
// check. fetchSnapshot opens the URL, looks at the content type, reads to the end under a size
// limit and takes the picture's size from the check. The deleters here release the libav objects
// on every return path. The time limit comes from the caller's interrupt callback.
struct AvioCloser
{
    void operator()(AVIOContext* io) const { avio_closep(&io); }
};
struct DictionaryFree
{
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
struct AvFree
{
    void operator()(std::uint8_t* text) const { av_free(text); }
};

constexpr int ReadChunk = 64 * 1024;

} // namespace

Expected<Snapshot> fetchSnapshot(const NetworkUrl& url, const AVDictionary* options,
                                 const AVIOInterruptCB& interrupt, TurboJpeg& turbo)
{
    // avio_open2 takes out the options it uses and puts the remaining dictionary in its place. It
    // gets a copy, so the caller can use the same options for the next request, and held lets go
    // of the pointer during the call.
    AVDictionary* copied = nullptr;
    av_dict_copy(&copied, options, 0);
    std::unique_ptr<AVDictionary, DictionaryFree> held(copied);
    AVIOContext* opened = nullptr;
    AVDictionary* pass = held.release();
    const int status =
        avio_open2(&opened, url.forLibav().c_str(), AVIO_FLAG_READ, &interrupt, &pass);
    held.reset(pass);
    if (status < 0)
        return Result::failure(networkFailure(status, url));
    const std::unique_ptr<AVIOContext, AvioCloser> io(opened);

    std::uint8_t* mime = nullptr;
    // mime_type belongs to the protocol's own context, which the search flag reaches. A missing or
    // empty type is let through for the JPEG check to decide; "text/html" is refused here.
    if (av_opt_get(io.get(), "mime_type", AV_OPT_SEARCH_CHILDREN, &mime) >= 0 && mime != nullptr) {
        const std::unique_ptr<std::uint8_t, AvFree> type(mime);
        const std::string text(reinterpret_cast<const char*>(type.get()));
        if (!text.empty() && text.rfind("image/", 0) != 0)
            return Result::failure("the camera at " + url.hostPort() + " answered with " + text +
                                   ", not a JPEG picture (is this its snapshot address?)");
    }

    Snapshot snapshot;
    for (;;) {
        // Checked before each chunk, so the buffer outgrows the limit by one chunk at most.
        if (snapshot.jpeg.size() > NetworkPicture::MaxJpegBytes)
            return Result::failure("the camera at " + url.hostPort() +
                                   " sent a picture of more than " +
                                   std::to_string(NetworkPicture::MaxJpegBytes >> 20) + " MiB");
        const std::size_t had = snapshot.jpeg.size();
        snapshot.jpeg.resize(had + ReadChunk);
        const int got = avio_read(io.get(), snapshot.jpeg.data() + had, ReadChunk);
        if (got == AVERROR_EOF || got == 0) {
            snapshot.jpeg.resize(had);
            break;
        }
        if (got < 0)
            return Result::failure(networkFailure(got, url));
        // A read may bring less than a chunk: with 65536 bytes held and 10000 read, the size goes
        // from 131072 back to 75536.
        snapshot.jpeg.resize(had + static_cast<std::size_t>(got));
    }
    const Expected<JpegSize> checked =
        NetworkPicture::checkJpeg(turbo, snapshot.jpeg.data(), snapshot.jpeg.size());
    if (!checked)
        return Result::failure("the camera at " + url.hostPort() + " sent " + checked.error());
    snapshot.size = *checked;
    return snapshot;
}

} // namespace avicap
