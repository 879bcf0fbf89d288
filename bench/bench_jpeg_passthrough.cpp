// SPDX-License-Identifier: GPL-2.0-or-later
// A camera's JPEG written into the file as it is, against the same frame decoded and encoded
// again (as a stamp drawn on it needs), at the sizes webcams send JPEG at.
#include "platform/avicap/base/Frame.h"
#include "platform/avicap/encode/FramePipeline.h"
#include "platform/avicap/picture/TurboJpeg.h"
#include "platform/avicap/writer/AviWriter.h"
#include "platform/win/services/IoWorker.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A camera-like picture: smooth gradients with some texture, so the JPEG is of a usual size.
std::vector<std::uint8_t> cameraJpeg(int width, int height)
{
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            std::uint8_t* pixel = &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
            pixel[0] = static_cast<std::uint8_t>(x * 255 / width);
            pixel[1] = static_cast<std::uint8_t>(y * 255 / height);
            pixel[2] = static_cast<std::uint8_t>(128 + ((noise >> 16) & 31));
        }
    avicap::TurboJpeg jpeg;
    std::vector<std::uint8_t> out;
    if (const avicap::Result r = jpeg.compress(bgr.data(), width, height, width * 3, 85, out); !r) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        std::abort();
    }
    return out;
}

avicap::Frame jpegFrame(int width, int height)
{
    avicap::Frame frame;
    frame.width = width;
    frame.height = height;
    frame.jpeg = true;
    frame.data = cameraJpeg(width, height);
    return frame;
}

void writeFrames(benchmark::State& state, bool stamp)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const avicap::Frame frame = jpegFrame(width, height);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/bench.avi";
    avicap::AviWriterSettings settings;
    settings.width = width;
    settings.height = height;
    settings.stamp = stamp;
    auto pipeline = avicap::FramePipeline::create(settings);
    if (!pipeline) {
        state.SkipWithError(pipeline.error().c_str());
        return;
    }
    avicap::AviWriter writer;
    auto reopen = [&] {
        (void)writer.close();
        std::remove(path.c_str());
        if (const avicap::Result r = writer.open(path, (*pipeline)->streamFormat(), settings); !r)
            state.SkipWithError(r.error().c_str());
    };
    reopen();
    for (auto _ : state) {
        if (writer.frameCount() >= settings.maxFrames) {
            state.PauseTiming();
            reopen();
            state.ResumeTiming();
        }
        avicap::Result r = writer.admit();
        const auto chunk =
            r ? (*pipeline)->encode(frame) : avicap::Expected<avicap::EncodedChunk>(r);
        if (r)
            r = chunk ? writer.append(chunk->data, chunk->size, chunk->keyFrame, chunk->time)
                      : chunk.result();
        if (!r) {
            state.SkipWithError(r.error().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["jpeg_bytes"] = static_cast<double>(frame.data.size());
    (void)writer.close();
    win::IoWorker::instance().drain(); // the syncs of the folder, before it goes
}

void BM_WriteJpegPassthrough(benchmark::State& state)
{
    writeFrames(state, false);
}
void BM_WriteJpegReencodedWithStamp(benchmark::State& state)
{
    writeFrames(state, true);
}

// The re-encoding alone, without stamp or file: TurboJPEG decode and encode of the same frame.
void BM_TurboJpegDecodeEncode(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const avicap::Frame frame = jpegFrame(width, height);
    avicap::TurboJpeg jpeg;
    std::vector<std::uint8_t> bgr;
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        const auto size = jpeg.decompress(frame.data.data(), frame.data.size(), bgr);
        if (!size ||
            !jpeg.compress(bgr.data(), size->width, size->height, size->width * 3, 85, out)) {
            state.SkipWithError("TurboJPEG failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The copy the driver makes when a JPEG frame is asked for (the buffer goes back to the camera).
void BM_CopyJpegOutOfBuffer(benchmark::State& state)
{
    const avicap::Frame frame =
        jpegFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        std::vector<std::uint8_t> copy(frame.data.begin(), frame.data.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations());
}

#define CAMERA_SIZES Args({640, 480})->Args({1280, 720})->Args({1920, 1080})
BENCHMARK(BM_WriteJpegPassthrough)->CAMERA_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteJpegReencodedWithStamp)->CAMERA_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TurboJpegDecodeEncode)->CAMERA_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyJpegOutOfBuffer)->CAMERA_SIZES->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The stamp draws with Qt's fonts; the writer's sync timer needs the application too.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
