// SPDX-License-Identifier: GPL-2.0-or-later
// A YUYV camera's frame as recording at 40 ms takes it: the frame stamped, encoded to Motion JPEG
// and written (the once-a-second sync handed to the I/O worker at its real rate while the event
// loop runs), beside the limit: the frame's planes taken apart (Y copied, the chroma of two rows
// averaged into 4:2:0) and encoded by tjCompressFromYUVPlanes at the same quality. And the way it
// went before, through BGR24 (libswscale, then tjCompress2), for comparison.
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

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstdlib>
#include <string>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace avicap;
using win::IoWorker;

namespace {

const std::pair<int, int> Sizes[] = {{320, 240}, {640, 480}, {1920, 1080}};
constexpr int Quality = 85;
constexpr int FramesInTurn = 8;

// Eight successive test-pattern frames as a webcam would send them: YUYV, Rec. 601, limited.
std::vector<Frame> cameraFrames(int width, int height)
{
    TestPatternDriver driver;
    (void)driver.connect();
    VideoFormat format = driver.format();
    format.width = width;
    format.height = height;
    (void)driver.setFormat(format);
    win::Clock::simulate(std::chrono::system_clock::now());
    PixelConverter converter;
    std::vector<Frame> frames;
    for (int i = 0; i < FramesInTurn; ++i) {
        win::Clock::advance(std::chrono::milliseconds(40));
        const auto bgr = driver.newestFrame().value();
        Frame frame;
        frame.width = width;
        frame.height = height;
        frame.pixelFormat = AV_PIX_FMT_YUYV422;
        frame.colorSpace = AVCOL_SPC_SMPTE170M;
        frame.colorRange = AVCOL_RANGE_MPEG;
        frame.data.resize(static_cast<std::size_t>(width) * height * 2);
        const std::uint8_t* src[4] = {bgr->data.data(), nullptr, nullptr, nullptr};
        const int srcLines[4] = {width * 3, 0, 0, 0};
        std::uint8_t* dst[4] = {frame.data.data(), nullptr, nullptr, nullptr};
        const int dstLines[4] = {width * 2, 0, 0, 0};
        (void)converter.convert(src, srcLines, AV_PIX_FMT_BGR24, width, height, dst, dstLines,
                                AV_PIX_FMT_YUYV422, width, height);
        frame.sequence = static_cast<std::uint64_t>(i);
        frames.push_back(std::move(frame));
    }
    win::Clock::useSystemClock();
    return frames;
}

// The limit's de-interleave: no range or matrix, just the planes.
void deinterleave(const Frame& frame, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v)
{
    const int width = frame.width;
    const int height = frame.height;
    const int half = width / 2;
    for (int row = 0; row < height; row += 2) {
        const std::uint8_t* top = frame.data.data() + static_cast<std::size_t>(row) * width * 2;
        const std::uint8_t* bottom = row + 1 < height ? top + width * 2 : top;
        std::uint8_t* y0 = y + static_cast<std::size_t>(row) * width;
        std::uint8_t* y1 = row + 1 < height ? y0 + width : y0;
        std::uint8_t* uRow = u + static_cast<std::size_t>(row / 2) * half;
        std::uint8_t* vRow = v + static_cast<std::size_t>(row / 2) * half;
        int x = 0;
#if defined(__SSE2__)
        const __m128i low = _mm_set1_epi16(0x00FF);
        for (; x + 16 <= width; x += 16) {
            const auto* t = reinterpret_cast<const __m128i*>(top + 2 * x);
            const auto* b = reinterpret_cast<const __m128i*>(bottom + 2 * x);
            const __m128i t0 = _mm_loadu_si128(t), t1 = _mm_loadu_si128(t + 1);
            const __m128i b0 = _mm_loadu_si128(b), b1 = _mm_loadu_si128(b + 1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x),
                             _mm_packus_epi16(_mm_and_si128(t0, low), _mm_and_si128(t1, low)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x),
                             _mm_packus_epi16(_mm_and_si128(b0, low), _mm_and_si128(b1, low)));
            const __m128i c0 = _mm_avg_epu16(_mm_srli_epi16(t0, 8), _mm_srli_epi16(b0, 8));
            const __m128i c1 = _mm_avg_epu16(_mm_srli_epi16(t1, 8), _mm_srli_epi16(b1, 8));
            // U V U V ... words: U in the low words of each pair.
            const __m128i us = _mm_packs_epi32(_mm_srli_epi32(_mm_slli_epi32(c0, 16), 16),
                                               _mm_srli_epi32(_mm_slli_epi32(c1, 16), 16));
            const __m128i vs = _mm_packs_epi32(_mm_srli_epi32(c0, 16), _mm_srli_epi32(c1, 16));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(uRow + x / 2), _mm_packus_epi16(us, us));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(vRow + x / 2), _mm_packus_epi16(vs, vs));
        }
#endif
        for (; x < width; x += 2) {
            y0[x] = top[2 * x];
            y0[x + 1] = top[2 * x + 2];
            y1[x] = bottom[2 * x];
            y1[x + 1] = bottom[2 * x + 2];
            uRow[x / 2] = static_cast<std::uint8_t>((top[2 * x + 1] + bottom[2 * x + 1] + 1) >> 1);
            vRow[x / 2] = static_cast<std::uint8_t>((top[2 * x + 3] + bottom[2 * x + 3] + 1) >> 1);
        }
    }
}

void BM_YuyvLimit(benchmark::State& state)
{
    const auto [width, height] = Sizes[state.range(0)];
    const std::vector<Frame> frames = cameraFrames(width, height);
    std::vector<std::uint8_t> planes(static_cast<std::size_t>(width) * height * 3 / 2);
    std::uint8_t* const y = planes.data();
    std::uint8_t* const u = y + static_cast<std::size_t>(width) * height;
    std::uint8_t* const v = u + static_cast<std::size_t>(width / 2) * (height / 2);
    const std::uint8_t* const source[3] = {y, u, v};
    const int strides[3] = {width, width / 2, width / 2};
    TurboJpeg jpeg;
    std::vector<std::uint8_t> out;
    std::size_t turn = 0;
    for (auto _ : state) {
        deinterleave(frames[turn++ % frames.size()], y, u, v);
        if (!jpeg.compressPlanes(source, strides, width, height, Quality, out)) {
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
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
void BM_YuyvFrameToFile(benchmark::State& state)
{
    const auto [width, height] = Sizes[state.range(0)];
    const std::vector<Frame> frames = cameraFrames(width, height);
    AviWriterSettings settings;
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

// The way before: the camera's frame converted to BGR24 by libswscale, stamped on its rows and
// encoded by tjCompress2, which converts back to YCbCr. No file.
void BM_YuyvThroughBgr(benchmark::State& state)
{
    const auto [width, height] = Sizes[state.range(0)];
    const std::vector<Frame> frames = cameraFrames(width, height);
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
