// SPDX-License-Identifier: GPL-2.0-or-later
// A YUYV camera's frame as recording at 40 ms takes it: the frame stamped, encoded to Motion JPEG
// and written (the once-a-second sync handed to the I/O worker at its real rate while the event
// loop runs), beside the limit: the frame's planes taken apart (Y copied, the chroma of two rows
// averaged into 4:2:0) and encoded by tjCompressFromYUVPlanes at the same quality. And the way it
// went before, through BGR24 (libswscale, then tjCompress2), for comparison; and H.264 from the
// camera's YUV.
// The frames are the test pattern's, made YUYV once; eight of them in turn, so each is as cold
// as a camera's new frame. Run by hand; the figures go to docs/PERFORMANCE.md.
#include "platform/avicap/base/Frame.h"
#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/avicap/encode/FramePipeline.h"
#include "platform/avicap/picture/PixelConverter.h"
#include "platform/avicap/picture/TurboJpeg.h"
#include "platform/avicap/writer/AviWriter.h"
#include "platform/win/Clock.h"
#include "platform/win/services/IoWorker.h"

#include "YuyvCamera.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace avicap;
using win::IoWorker;

namespace {

const std::pair<int, int> Sizes[] = {{320, 240}, {640, 480}, {1920, 1080}};
constexpr int Quality = 85;

void BM_YuyvLimit(benchmark::State& state)
{
    const auto [width, height] = Sizes[state.range(0)];
    const std::vector<Frame> frames = bench::cameraFrames(width, height);
    bench::YuyvLimit limit;
    std::size_t turn = 0;
    for (auto _ : state) {
        if (!limit.encode(frames[turn++ % frames.size()], Quality)) {
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(limit.out().data());
    }
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

std::string benchFile()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/bench_yuv_camera_" + std::to_string(::getpid()) +
           ".avi";
}

// The whole writer path at 40 ms, as bench_single_frame's: a new frame each time, the clock
// running (the stamp's text changes every 25 frames), the file written.
void frameToFile(benchmark::State& state, EncoderKind kind)
{
    const auto [width, height] = Sizes[state.range(0)];
    const std::vector<Frame> frames = bench::cameraFrames(width, height);
    AviWriterSettings settings;
    settings.encoder.kind = kind;
    settings.width = width;
    settings.height = height;
    settings.microSecPerFrame = 500000;
    settings.maxFrames = 324000;
    const std::string path = benchFile();
    auto pipeline = FramePipeline::create(settings);
    if (!pipeline) {
        state.SkipWithError(pipeline.error().c_str());
        return;
    }
    const AviStreamFormat format = (*pipeline)->streamFormat();
    AviWriter writer;
    ::unlink(path.c_str());
    if (!writer.open(path, format, settings)) {
        state.SkipWithError("cannot open the file");
        return;
    }
    win::Clock::simulate(std::chrono::system_clock::now());
    std::size_t turn = 0;
    for (auto _ : state) {
        win::Clock::advance(std::chrono::milliseconds(40));
        const Frame& frame = frames[turn++ % frames.size()];
        Result r = writer.admit();
        const auto chunk = r ? (*pipeline)->encode(frame) : Expected<EncodedChunk>(r);
        if (r)
            r = chunk ? writer.append(chunk->data, chunk->size, chunk->keyFrame) : chunk.result();
        if (!r) {
            state.SkipWithError(r.error().c_str());
            break;
        }
        QCoreApplication::processEvents(); // the sync's timer and the worker's results
        if (writer.frameCount() >= 256) {
            state.PauseTiming();
            (void)writer.close();
            if (std::getenv("BENCH_YUV_KEEP") == nullptr)
                ::unlink(path.c_str());
            (void)writer.open(path, format, settings);
            state.ResumeTiming();
        }
    }
    (void)writer.close();
    IoWorker::instance().drain();
    win::Clock::useSystemClock();
    if (std::getenv("BENCH_YUV_KEEP") == nullptr)
        ::unlink(path.c_str());
    else
        std::fprintf(stderr, "kept %s\n", path.c_str());
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

void BM_YuyvFrameToFile(benchmark::State& state)
{
    frameToFile(state, EncoderKind::MotionJpeg);
}

// H.264 takes the camera's YUV into its own picture (libswscale, no RGB), stamped there.
void BM_YuyvH264FrameToFile(benchmark::State& state)
{
    frameToFile(state, EncoderKind::H264);
}

// The way before: the camera's frame converted to BGR24 by libswscale, stamped on its rows and
// encoded by tjCompress2, which converts back to YCbCr. No file.
void BM_YuyvThroughBgr(benchmark::State& state)
{
    const auto [width, height] = Sizes[state.range(0)];
    const std::vector<Frame> frames = bench::cameraFrames(width, height);
    PixelConverter converter;
    FrameStamp stamp;
    TurboJpeg jpeg;
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
    std::vector<std::uint8_t> out;
    win::Clock::simulate(std::chrono::system_clock::now());
    std::size_t turn = 0;
    for (auto _ : state) {
        win::Clock::advance(std::chrono::milliseconds(40));
        if (!converter.toBgr24(frames[turn++ % frames.size()], bgr.data(), width * 3, width,
                               height)) {
            state.SkipWithError("conversion failed");
            break;
        }
        stamp.draw(bgr.data(), width, height, width * 3, win::Clock::now());
        if (!jpeg.compress(bgr.data(), width, height, width * 3, Quality, out)) {
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    win::Clock::useSystemClock();
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

} // namespace

BENCHMARK(BM_YuyvLimit)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_YuyvFrameToFile)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_YuyvH264FrameToFile)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_YuyvThroughBgr)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv); // fonts for the stamp
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
