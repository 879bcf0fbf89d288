// SPDX-License-Identifier: GPL-2.0-or-later
// The scanner on recordings cut short at every byte, where the index already lists frames that
// never reached the disk: every frame complete before the cut is found, nothing is taken for
// damage, and the rest is a torn end to cut off, never a reason to refuse the file.

#include "platform/avicap/avi/OpenDmlScanner.h"

#include "platform/avicap/avi/OpenDmlFile.h"
#include "support/avicap/avi/OpenDmlIndex.h"
#include "support/vcl/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

using namespace avicap;

namespace {

struct Layout
{
    const char* name;
    std::uint64_t segmentBytes;
    std::uint32_t indexEntries;
    int frames;
    bool finished; // completed, else left open
    int cutFrames; // the cuts run from this many frames before the end to the file's end
};

void PrintTo(const Layout& c, std::ostream* os)
{
    *os << c.name << ": " << c.frames << " frames, segments of " << c.segmentBytes << " bytes, "
        << c.indexEntries << " a chunk" << (c.finished ? ", finished" : "");
}

AviStreamFormat motionJpeg()
{
    AviStreamFormat format;
    format.handler = makeFourcc('M', 'J', 'P', 'G');
    format.compression = format.handler;
    format.width = 64;
    format.height = 48;
    return format;
}

// Odd and even sizes.
std::vector<std::uint8_t> frameBytes(int i)
{
    std::vector<std::uint8_t> bytes(201 + 37 * std::size_t(i % 9));
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<std::uint8_t>(0x30 + (k * 11 + std::size_t(i)) % 0xA0);
    bytes[0] = 0xFF;
    bytes[1] = 0xD8;
    return bytes;
}

class TornRecording : public testing::TestWithParam<Layout>
{
};

} // namespace

TEST_P(TornRecording, GivesEveryFrameBeforeTheCutAndNothingElse)
{
    const Layout& c = GetParam();
    testing_support::TempFolder folder;
    const std::string path = folder / "rec.avi";
    {
        win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        OpenDmlFile::Options options;
        options.microSecPerFrame = 500000;
        options.segmentBytes = c.segmentBytes;
        options.indexEntries = c.indexEntries;
        options.maxFrames = 1000;
        auto file = OpenDmlFile::create(std::move(fd), path, motionJpeg(), options);
        ASSERT_TRUE(file) << file.error();
        for (int i = 0; i < c.frames; ++i) {
            const auto bytes = frameBytes(i);
            ASSERT_TRUE((*file)->appendFrame(bytes.data(), bytes.size(), true));
        }
        if (c.finished) {
            ASSERT_TRUE((*file)->finish());
        }
    }
    const std::uint64_t whole = std::filesystem::file_size(path);
    const std::vector<std::uint64_t> headers =
        testing_support::readOpenDmlIndex(path).indexedOffsets;
    ASSERT_EQ(headers.size(), std::size_t(c.frames));
    std::vector<std::uint64_t> ends; // of each frame's data; its pad byte may be missing
    for (int i = 0; i < c.frames; ++i)
        ends.push_back(headers[std::size_t(i)] + 8 + frameBytes(i).size());

    // Cut back a byte at a time, from the whole file.
    win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    const std::uint64_t from = headers[std::size_t(c.frames - c.cutFrames)];
    for (std::uint64_t size = whole; size >= from; --size) {
        SCOPED_TRACE("cut at " + std::to_string(size) + " of " + std::to_string(whole));
        ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(size)), 0);
        const auto scan = OpenDmlScanner::scan(fd.get(), size);
        ASSERT_TRUE(scan);
        ASSERT_EQ(scan->refusal, "");
        std::vector<std::uint64_t> found;
        for (const auto& segment : scan->entries)
            for (const odml::Entry& e : segment)
                found.push_back(e.offset);
        std::size_t complete = 0;
        while (complete < ends.size() && ends[complete] <= size)
            ++complete;
        ASSERT_EQ(found,
                  std::vector<std::uint64_t>(headers.begin(), headers.begin() + long(complete)));
        ASSERT_TRUE(scan->restored.empty());
        ASSERT_EQ(scan->skipped, 0u);
    }
}

// Each file is cut back from whole, so its index lists frames past the cut, as a power cut leaves
// it that wrote the index but not every frame to the disk.
INSTANTIATE_TEST_SUITE_P(
    Cuts, TornRecording,
    testing::Values(Layout{"OpenFile", OpenDmlFile::DefaultSegmentBytes, 4, 14, false, 6},
                    // Cuts in the AVIX headers and the ix00 chunks ahead of the segments' frames.
                    Layout{"OpenFileAcrossSegments", 4096, 4, 30, false, 12},
                    // Cuts in the old index at its end too.
                    Layout{"CompletedFile", OpenDmlFile::DefaultSegmentBytes, 8, 14, true, 10},
                    Layout{"CompletedFileAcrossSegments", 4096, 4, 30, true, 14}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A recording at the moments a crash can leave it: after each frame, right after a frame's chunk
// was written but before its index entry and the header's counts, and with that write torn.
std::vector<std::string> momentsOf(std::uint64_t segmentBytes, int frames)
{
    testing_support::TempFolder folder;
    const std::string path = folder / "rec.avi";
    auto bytesOf = [&] {
        std::string bytes(std::filesystem::file_size(path), '\0');
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        ::close(fd);
        return bytes;
    };
    OpenDmlFile::Options options;
    options.microSecPerFrame = 500000;
    options.segmentBytes = segmentBytes;
    options.indexEntries = 4;
    options.maxFrames = 1000;
    auto file = OpenDmlFile::create(
        win::UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)), path,
        motionJpeg(), options);
    EXPECT_TRUE(file);
    std::vector<std::string> moments{bytesOf()};
    for (int i = 0; i < frames; ++i) {
        const std::string before = moments.back();
        const auto frame = frameBytes(i);
        EXPECT_TRUE((*file)->appendFrame(frame.data(), frame.size(), true));
        const std::string after = bytesOf();
        // A roll-over patches the segment it ends before the frame is written: no such moment.
        if (after.find("AVIX", before.size() - 12) == std::string::npos) {
            const std::string written = before + after.substr(before.size());
            for (std::size_t cut = before.size() + 1; cut < written.size();
                 cut += cut < before.size() + 48 ? 1 : 37)
                moments.push_back(written.substr(0, cut));
            moments.push_back(written);
        }
        moments.push_back(after);
    }
    return moments;
}

} // namespace

// At Start the GUI thread only glances at the file; the frames it counts stand in for the walk's
// until the worker is done, so at every moment a crash leaves they must be the walk's.
TEST(ScannerGlance, CountsTheFramesTheWalkFindsAtEveryMomentACrashLeaves)
{
    for (const std::uint64_t segmentBytes :
         {OpenDmlFile::DefaultSegmentBytes, std::uint64_t(4096)}) {
        SCOPED_TRACE("segments of " + std::to_string(segmentBytes) + " bytes");
        testing_support::TempFolder folder;
        const std::string path = folder / "moment.avi";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        int looked = 0;
        for (const std::string& moment : momentsOf(segmentBytes, 30)) {
            ASSERT_EQ(::ftruncate(fd, 0), 0);
            ASSERT_EQ(::pwrite(fd, moment.data(), moment.size(), 0), ssize_t(moment.size()));
            const auto scan = OpenDmlScanner::scan(fd, moment.size());
            ASSERT_TRUE(scan);
            ASSERT_EQ(scan->refusal, "") << moment.size() << " bytes";
            std::uint32_t walked = 0;
            for (const auto& segment : scan->segments)
                walked += segment.frames;
            const auto glance = OpenDmlScanner::glance(fd, moment.size());
            ASSERT_TRUE(glance) << moment.size() << " bytes";
            EXPECT_EQ(glance->format, scan->format);
            ASSERT_EQ(glance->frames, walked) << moment.size() << " bytes";
            ++looked;
        }
        EXPECT_GT(looked, 300);
        ::close(fd);
    }
}

// What the walk would refuse behind the indexed frames makes the glance count none; another
// maker's file or a damaged header gets no glance at all.
TEST(ScannerGlance, CountsNoFramesWhereTheWalkRefusesAndGivesNoGlanceForOthersFiles)
{
    testing_support::TempFolder folder;
    const std::string path = folder / "rec.avi";
    const std::string whole = momentsOf(OpenDmlFile::DefaultSegmentBytes, 6).back();
    auto glanceAt = [&](const std::string& bytes) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        auto glance = OpenDmlScanner::glance(fd, bytes.size());
        ::close(fd);
        return glance;
    };
    ASSERT_TRUE(glanceAt(whole));
    EXPECT_EQ(glanceAt(whole)->frames, 6u);
    EXPECT_EQ(glanceAt(whole + std::string("0xdc\x10\0\0\0", 8) + std::string(16, 'x'))->frames,
              0u);
    std::string damaged = whole;
    damaged[damaged.find("hdrl") - 1] ^= 0x40; // the header list's size
    EXPECT_FALSE(glanceAt(damaged));
    std::string foreign = whole;
    foreign.replace(foreign.find("lapsecam"), 8, "otherapp");
    EXPECT_FALSE(glanceAt(foreign));
    EXPECT_FALSE(glanceAt("RIFF"));
}
