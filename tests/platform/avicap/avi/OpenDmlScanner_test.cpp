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
