// SPDX-License-Identifier: GPL-2.0-or-later
// What the header of a new file is sized and timed by: a super index with room for every frame
// the file may take, however few fit a segment, and the frame rate as players read it.

#include "platform/avicap/avi/OpenDmlHeaderBuilder.h"

#include "platform/avicap/avi/OpenDmlFile.h"
#include "support/avicap/avi/OpenDmlIndex.h"
#include "support/vcl/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>

using namespace avicap;

namespace {

struct Room
{
    const char* name;
    int width;
    int height;
    std::uint64_t segmentBytes;
    std::uint32_t indexEntries;
    std::uint32_t maxFrames;
};

void PrintTo(const Room& c, std::ostream* os)
{
    *os << c.name << ": " << c.maxFrames << " frames of " << c.width << "x" << c.height
        << ", segments of " << c.segmentBytes << " bytes, " << c.indexEntries << " a chunk";
}

AviStreamFormat uncompressed(int width, int height)
{
    AviStreamFormat format;
    format.handler = makeFourcc('D', 'I', 'B', ' ');
    format.compression = 0;
    format.bitCount = 24;
    format.width = width;
    format.height = height;
    return format;
}

class SuperIndexRoom : public testing::TestWithParam<Room>
{
};

// The frame bound is what ends a file, never its index: each frame as large as an uncompressed
// one, the largest a frame of the size is expected to be, and its time ahead of it.
TEST_P(SuperIndexRoom, TakesTheFrameBoundOfFramesAsLargeAsUncompressedOnes)
{
    const Room& c = GetParam();
    testing_support::TempFolder folder;
    const std::string path = folder / "rec.avi";
    win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    OpenDmlFile::Options options;
    options.segmentBytes = c.segmentBytes;
    options.indexEntries = c.indexEntries;
    options.maxFrames = c.maxFrames;
    const AviStreamFormat format = uncompressed(c.width, c.height);
    auto file = OpenDmlFile::create(std::move(fd), path, format, options);
    ASSERT_TRUE(file) << file.error();
    const std::vector<std::uint8_t> frame(
        std::size_t((c.width * 3 + 3) & ~3) * static_cast<std::size_t>(c.height), 0x5A);
    for (std::uint32_t i = 0; i < c.maxFrames; ++i) {
        // With its time, as every frame is recorded.
        const Result appended = (*file)->appendFrame(frame.data(), frame.size(), true,
                                                     FrameTime{std::int64_t(i) * 500000, 0});
        ASSERT_TRUE(appended) << "frame " << i << ": " << appended.error();
    }
    const auto index = testing_support::readOpenDmlIndex(path);
    EXPECT_EQ(index.error, "");
    EXPECT_EQ(index.indexedFrames, c.maxFrames);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SuperIndexRoom,
    testing::Values(
        // A chunk of 1024 entries is larger than the segment: every frame starts one.
        Room{"ChunkLargerThanASegment", 16, 12, 4096, 1024, 50},
        Room{"FramesLargerThanASegment", 64, 48, 4096, 3, 40},
        // Six and a half frames fit a segment: six do, and the half is left over each time.
        Room{"AFewFramesASegment", 64, 48, 65536, 1024, 400},
        Room{"FourFramesASegment", 160, 120, 262144, 1024, 200},
        Room{"ManyChunksASegment", 16, 12, 65536, 8, 2000},
        Room{"OneSegment", 160, 120, OpenDmlFile::DefaultSegmentBytes, 1024, 1500}),
    [](const auto& info) { return std::string(info.param.name); });

struct RateCase
{
    std::uint32_t microSecPerFrame;
    std::uint32_t playbackRate;
    OpenDmlHeaderBuilder::Rate expected;
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.microSecPerFrame << " us a frame, playback rate " << c.playbackRate;
}

class HeaderRate : public testing::TestWithParam<RateCase>
{
};

TEST_P(HeaderRate, IsThePeriodInLowestTermsOrThePlaybackRate)
{
    const RateCase& c = GetParam();
    const auto rate = OpenDmlHeaderBuilder::headerRate(c.microSecPerFrame, c.playbackRate);
    EXPECT_EQ(rate.period, c.expected.period);
    EXPECT_EQ(rate.scale, c.expected.scale);
    EXPECT_EQ(rate.rate, c.expected.rate);
}

INSTANTIATE_TEST_SUITE_P(Periods, HeaderRate,
                         testing::Values(RateCase{1000000, 0, {1000000, 1, 1}},
                                         RateCase{40000, 0, {40000, 1, 25}},
                                         RateCase{33333, 0, {33333, 33333, 1000000}},
                                         RateCase{1500000, 0, {1500000, 3, 2}},
                                         // An hour a frame: dwScale in seconds.
                                         RateCase{3600000000u, 0, {3600000000u, 3600, 1}},
                                         RateCase{1000000, 25, {40000, 1, 25}},
                                         // A period rounded to the nearest microsecond.
                                         RateCase{1000000, 30, {33333, 1, 30}},
                                         RateCase{1000000, 24, {41667, 1, 24}},
                                         RateCase{1000000, 120, {8333, 1, 120}}));

} // namespace
