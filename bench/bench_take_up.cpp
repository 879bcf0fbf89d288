// SPDX-License-Identifier: GPL-2.0-or-later
// Reading an hour's file back to record on into it, on the GUI thread: a file as the writer left
// it, and the same file with one frame's chunk header damaged, which the index takes the walk
// past (and which is walked a second time on the index as the repair writes it).
#include "platform/avicap/avi/OpenDmlFile.h"
#include "platform/avicap/avi/OpenDmlLayout.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using avicap::OpenDmlFile;

namespace {

// An hour at the default 500 ms: 7200 frames of 20 KB, as Motion JPEG at 640x480 gives them.
std::string hourFile(bool damaged)
{
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/bench-take-up-" + (damaged ? "damaged" : "whole") + ".avi";
    ::unlink(path.c_str());
    avicap::AviStreamFormat format;
    format.handler = format.compression = avicap::makeFourcc('M', 'J', 'P', 'G');
    format.width = 640;
    format.height = 480;
    OpenDmlFile::Options options;
    options.microSecPerFrame = 500000;
    options.maxFrames = 7200;
    auto file = OpenDmlFile::create(
        win::UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)), path,
        format, options);
    const std::vector<std::uint8_t> frame(20000, 0x5A);
    for (int i = 0; i < 7200; ++i)
        (void)(*file)->appendFrame(frame.data(), frame.size(), true);
    (void)(*file)->finish();
    file->reset();
    if (damaged) {
        // The header of frame 3600: 'x' for the last letter of its chunk id.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        std::vector<std::uint8_t> head(4096);
        (void)::pread(fd, head.data(), head.size(), 0);
        const auto movi = std::string(head.begin(), head.end()).find("movi");
        const off_t first = static_cast<off_t>(movi + 4 + avicap::odml::indexChunkBytes(1024));
        // An index chunk ahead of each 1024 frames: three more before frame 3600.
        const off_t at = first + 3600 * (8 + 20000) +
                         3 * static_cast<off_t>(avicap::odml::indexChunkBytes(1024)) + 3;
        (void)::pwrite(fd, "x", 1, at);
        ::close(fd);
    }
    return path;
}

void BM_ExamineHourFile(benchmark::State& state)
{
    const std::string path = hourFile(state.range(0) != 0);
    for (auto _ : state) {
        win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        auto examined = OpenDmlFile::examine(fd, path, OpenDmlFile::DefaultSegmentBytes);
        if (!examined || !*examined || (*examined)->frames() != 7200 ||
            (*examined)->damage().empty() == (state.range(0) != 0))
            state.SkipWithError("the file was not taken up as it should be");
        benchmark::DoNotOptimize(examined);
    }
    ::unlink(path.c_str());
}

} // namespace

BENCHMARK(BM_ExamineHourFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
