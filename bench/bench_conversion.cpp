// SPDX-License-Identifier: GPL-2.0-or-later
// The conversions a frame goes through: a YUYV camera frame to the BGR every encoder takes, and
// that BGR to the encoders' own formats (YUV420P for H.264, BGR0 for FFV1) and to the preview.
// Run by hand; the figures go to docs/PERFORMANCE.md.
#include "platform/avicap/picture/PixelConverter.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstdint>
#include <utility>
#include <vector>

namespace {

const std::pair<int, int> Sizes[] = {{320, 240}, {640, 480}, {1920, 1080}};

void convert(benchmark::State& state, AVPixelFormat from, AVPixelFormat to)
{
    const auto [width, height] = Sizes[state.range(0)];
    std::vector<std::uint8_t> source(
        static_cast<std::size_t>(av_image_get_buffer_size(from, width, height, 1)));
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> target(
        static_cast<std::size_t>(av_image_get_buffer_size(to, width, height, 1)));
    std::uint8_t* in[4] = {};
    int inLines[4] = {};
    av_image_fill_arrays(in, inLines, source.data(), from, width, height, 1);
    std::uint8_t* out[4] = {};
    int outLines[4] = {};
    av_image_fill_arrays(out, outLines, target.data(), to, width, height, 1);
    avicap::PixelConverter converter;
    for (auto _ : state) {
        if (!converter.convert(in, inLines, from, width, height, out, outLines, to, width, height))
            state.SkipWithError("the conversion failed");
        benchmark::DoNotOptimize(target.data());
    }
}

void BM_YuyvToBgr24(benchmark::State& state)
{
    convert(state, AV_PIX_FMT_YUYV422, AV_PIX_FMT_BGR24);
}

void BM_Bgr24ToYuv420p(benchmark::State& state)
{
    convert(state, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
}

void BM_Bgr24ToBgr0(benchmark::State& state)
{
    convert(state, AV_PIX_FMT_BGR24, AV_PIX_FMT_BGR0);
}

} // namespace

BENCHMARK(BM_YuyvToBgr24)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bgr24ToYuv420p)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bgr24ToBgr0)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
