// SPDX-License-Identifier: GPL-2.0-or-later
// One single frame as recording at 40 ms takes it: a new frame grabbed from the test pattern
// while the clock runs (so the stamp changes once every 25 frames), stamped, encoded, written,
// and the once-a-second sync handed to the I/O worker at its real rate while the event loop runs;
// beside the pipeline alone (stamp and encode, no file), and the bare TurboJPEG encode of such a
// frame, hot in a loop and at the recording's rate.
// Run by hand; the figures go to docs/PERFORMANCE.md.
#include "platform/avicap/base/Frame.h"
#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/avicap/encode/FramePipeline.h"
#include "platform/avicap/picture/TurboJpeg.h"
#include "platform/avicap/writer/AviWriter.h"
#include "platform/win/Clock.h"
#include "platform/win/services/IoWorker.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace avicap;
using win::IoWorker;

namespace {

const std::pair<int, int> Sizes[] = {{320, 240}, {640, 480}, {1920, 1080}};

std::shared_ptr<const Frame> testPatternFrame(TestPatternDriver& driver, int width, int height)
{
    (void)driver.connect();
    VideoFormat format = driver.format();
    format.width = width;
    format.height = height;
    (void)driver.setFormat(format);
    return driver.newestFrame().value();
}

std::string benchFile()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/bench_single_frame_" + std::to_string(::getpid()) +
           ".avi";
}

void fullPath(benchmark::State& state, EncoderKind kind)
{
    const auto [width, height] = Sizes[state.range(0)];
    TestPatternDriver driver;
    (void)testPatternFrame(driver, width, height);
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
    for (auto _ : state) {
        win::Clock::advance(std::chrono::milliseconds(40));
        const auto frame = driver.newestFrame().value();
        Result r = writer.admit();
        const auto chunk = r ? (*pipeline)->encode(*frame) : Expected<EncodedChunk>(r);
        if (r)
            r = chunk ? writer.append(chunk->data, chunk->size, chunk->keyFrame, chunk->time)
                      : chunk.result();
        if (!r) {
            state.SkipWithError(r.error().c_str());
            break;
        }
        QCoreApplication::processEvents(); // the sync's timer and the worker's results
        if (writer.frameCount() >= 256) {
            // Keeps the file (and the disk) small; reopening is not part of a frame's cost.
            state.PauseTiming();
            (void)writer.close();
            ::unlink(path.c_str());
            (void)writer.open(path, format, settings);
            state.ResumeTiming();
        }
    }
    (void)writer.close();
    IoWorker::instance().drain();
    win::Clock::useSystemClock();
    ::unlink(path.c_str());
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

void BM_MotionJpegFrameToFile(benchmark::State& state)
{
    fullPath(state, EncoderKind::MotionJpeg);
}

void BM_UncompressedFrameToFile(benchmark::State& state)
{
    fullPath(state, EncoderKind::Uncompressed);
}

// A frame to its chunk as the session hands it to the writer: the stamp on its rows, Motion JPEG.
void BM_MotionJpegFrameThroughPipeline(benchmark::State& state)
{
    const auto [width, height] = Sizes[state.range(0)];
    TestPatternDriver driver;
    (void)testPatternFrame(driver, width, height);
    FramePipelineSettings settings;
    settings.width = width;
    settings.height = height;
    auto pipeline = FramePipeline::create(settings);
    if (!pipeline) {
        state.SkipWithError(pipeline.error().c_str());
        return;
    }
    win::Clock::simulate(std::chrono::system_clock::now());
    for (auto _ : state) {
        win::Clock::advance(std::chrono::milliseconds(40));
        const auto frame = driver.newestFrame().value();
        const auto chunk = (*pipeline)->encode(*frame);
        if (!chunk) {
            state.SkipWithError(chunk.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(chunk->data);
    }
    win::Clock::useSystemClock();
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

void BM_BareTurboJpegEncode(benchmark::State& state)
{
    const auto [width, height] = Sizes[state.range(0)];
    TestPatternDriver driver;
    const auto frame = testPatternFrame(driver, width, height);
    TurboJpeg jpeg;
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        if (!jpeg.compress(frame->data.data(), width, height, width * 3, 85, out)) {
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

// The same encode as the program does it at 40 ms: a new frame each time, and the thread asleep
// between frames, so the caches and the core are as cold as a recording leaves them.
void BM_BareTurboJpegEncodeEvery40ms(benchmark::State& state)
{
    const auto [width, height] = Sizes[state.range(0)];
    TestPatternDriver driver;
    (void)testPatternFrame(driver, width, height);
    win::Clock::simulate(std::chrono::system_clock::now());
    TurboJpeg jpeg;
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        state.PauseTiming();
        ::usleep(40000);
        win::Clock::advance(std::chrono::milliseconds(40));
        const auto frame = driver.newestFrame().value();
        state.ResumeTiming();
        if (!jpeg.compress(frame->data.data(), width, height, width * 3, 85, out)) {
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    win::Clock::useSystemClock();
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}

} // namespace

BENCHMARK(BM_BareTurboJpegEncodeEvery40ms)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100);
BENCHMARK(BM_BareTurboJpegEncode)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MotionJpegFrameThroughPipeline)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MotionJpegFrameToFile)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UncompressedFrameToFile)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv); // fonts for the stamp
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
