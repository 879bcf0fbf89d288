// SPDX-License-Identifier: GPL-2.0-or-later
// The index kept as the frames come: at any moment the file's super index and ix00 chunks point
// at every complete frame, across RIFF segments; a file cut off (torn, or with a damaged index
// chunk) is indexed whole again when it is taken up to append to; the first RIFF's size while
// it is open.
#include "platform/avicap/avi/OpenDmlFile.h"

#include "platform/avicap/encode/FrameEncoder.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/avi/OpenDmlIndex.h"
#include "support/avicap/base/TestFrames.h"
#include "support/vcl/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace avicap;
using testing_support::readOpenDmlIndex;
using testing_support::TempFolder;

namespace {

struct Layout
{
    const char* name;
    std::uint32_t indexEntries;
    std::uint64_t segmentBytes;
    int frames;
};

void PrintTo(const Layout& c, std::ostream* os)
{
    *os << c.name << ": " << c.frames << " frames, " << c.indexEntries << " a chunk, segments of "
        << c.segmentBytes << " bytes";
}

AviStreamFormat motionJpeg()
{
    const auto encoder = FrameEncoder::create(EncoderChoice{}, 160, 120);
    EXPECT_TRUE(encoder);
    return (*encoder)->streamFormat();
}

// JPEG pictures of a few KB, odd and even sizes.
std::vector<std::uint8_t> frameBytes(int i)
{
    return testing_support::jpegFrame(160, 120, i).data;
}

std::unique_ptr<OpenDmlFile> createFile(const std::string& path, const Layout& c)
{
    win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    OpenDmlFile::Options options;
    options.microSecPerFrame = 500000;
    options.segmentBytes = c.segmentBytes;
    options.indexEntries = c.indexEntries;
    options.maxFrames = 1000;
    auto made = OpenDmlFile::create(std::move(fd), path, motionJpeg(), options);
    EXPECT_TRUE(made) << made.error();
    return std::move(made).valueOr(nullptr);
}

std::unique_ptr<OpenDmlFile> resumeFile(const std::string& path, std::uint64_t segmentBytes)
{
    win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    auto resumed = OpenDmlFile::resume(fd, path, segmentBytes);
    EXPECT_TRUE(resumed) << resumed.error();
    return std::move(resumed).valueOr(nullptr);
}

void append(OpenDmlFile& file, int i)
{
    const auto bytes = frameBytes(i);
    const Result r = file.appendFrame(bytes.data(), bytes.size(), true);
    ASSERT_TRUE(r) << r.error();
}

std::uint64_t sizeOf(const std::string& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return static_cast<std::uint64_t>(info.st_size);
}

void overwrite(const std::string& path, std::uint64_t at, const char* bytes)
{
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(bytes, 4);
}

class IndexAsItGoes : public testing::TestWithParam<Layout>
{
};

} // namespace

TEST_P(IndexAsItGoes, EveryFrameIsIndexedTheMomentItIsWritten)
{
    const Layout c = GetParam();
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    auto file = createFile(path, c);
    ASSERT_TRUE(file);
    for (int i = 0; i < c.frames; ++i) {
        append(*file, i);
        // What a kill would leave now.
        const auto index = readOpenDmlIndex(path);
        ASSERT_EQ(index.error, "") << "after frame " << i;
        ASSERT_FALSE(index.lastDurationBehind) << "after frame " << i;
        ASSERT_EQ(index.framesInFile, std::uint32_t(i + 1));
        ASSERT_EQ(index.indexedFrames, std::uint32_t(i + 1)) << "after frame " << i;
    }
    const auto open = readOpenDmlIndex(path);
    // A chunk each indexEntries frames, and one more where a segment ends before it is full.
    const std::uint32_t chunks = (c.frames + c.indexEntries - 1) / c.indexEntries;
    if (c.segmentBytes == OpenDmlFile::DefaultSegmentBytes)
        EXPECT_EQ(open.superEntries, chunks);
    else
        EXPECT_GT(open.superEntries, chunks);
    ASSERT_TRUE(file->finish());
    const auto closed = readOpenDmlIndex(path);
    EXPECT_EQ(closed.error, "");
    EXPECT_FALSE(closed.lastDurationBehind);
    EXPECT_EQ(closed.indexedFrames, std::uint32_t(c.frames));
    EXPECT_TRUE(closed.oldIndex);
    const auto video = testing_support::probeVideo(path);
    EXPECT_EQ(video.headerFrames, c.frames);
    EXPECT_EQ(video.error, "");
}

TEST_P(IndexAsItGoes, ACutFileIsIndexedWholeWhenTakenUpAgain)
{
    const Layout c = GetParam();
    // How the file was cut off: within the newest frame, within an index chunk written ahead of
    // its first frame, and with the newest index chunk's tag destroyed.
    enum class Cut { TornFrame, TornNewChunk, DamagedChunk };
    for (const Cut cut : {Cut::TornFrame, Cut::TornNewChunk, Cut::DamagedChunk}) {
        SCOPED_TRACE(static_cast<int>(cut));
        TempFolder folder;
        const std::string path = folder / "rec.avi";
        int kept = c.frames;
        {
            auto file = createFile(path, c);
            ASSERT_TRUE(file);
            for (int i = 0; i < c.frames; ++i)
                append(*file, i);
            const auto index = readOpenDmlIndex(path);
            ASSERT_EQ(index.indexedFrames, std::uint32_t(c.frames));
            if (cut == Cut::TornFrame) {
                ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(sizeOf(path) - 100)), 0);
                kept = c.frames - 1;
            } else if (cut == Cut::TornNewChunk) {
                // One more frame would start a chunk: the write stops inside it.
                const std::uint64_t end = sizeOf(path);
                for (int i = c.frames; readOpenDmlIndex(path).superEntries == index.superEntries;
                     ++i)
                    append(*file, i);
                file.reset();
                ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(end + 40)), 0);
                kept = static_cast<int>(readOpenDmlIndex(path).framesInFile);
            } else {
                const auto last = readOpenDmlIndex(path);
                // The chunk that holds the newest frame comes some bytes before it.
                std::ifstream in(path, std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)), {});
                const auto at = bytes.rfind("ix00", last.indexedOffsets.back());
                ASSERT_NE(at, std::string::npos);
                in.close();
                overwrite(path, at, "JUNK");
                ASSERT_GT(readOpenDmlIndex(path).error.size(), 0u);
            }
        } // the writer is gone without finishing, as after a kill

        auto file = resumeFile(path, c.segmentBytes);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->frames(), std::uint32_t(kept));
        auto resumed = readOpenDmlIndex(path);
        EXPECT_EQ(resumed.error, "");
        EXPECT_EQ(resumed.indexedFrames, std::uint32_t(kept));
        for (int i = 0; i < 2 * int(c.indexEntries) + 1; ++i) {
            append(*file, 100 + i);
            resumed = readOpenDmlIndex(path);
            ASSERT_EQ(resumed.error, "");
            ASSERT_EQ(resumed.indexedFrames, std::uint32_t(kept + i + 1));
        }
        ASSERT_TRUE(file->finish());
        const auto closed = readOpenDmlIndex(path);
        EXPECT_EQ(closed.error, "");
        EXPECT_EQ(closed.indexedFrames, std::uint32_t(kept + 2 * c.indexEntries + 1));
        EXPECT_EQ(closed.framesInFile, closed.indexedFrames);
        const auto video = testing_support::probeVideo(path);
        EXPECT_EQ(video.readFrames, kept + 2 * c.indexEntries + 1);
        EXPECT_EQ(video.error, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, IndexAsItGoes,
    testing::Values(Layout{"OneChunk", 16, OpenDmlFile::DefaultSegmentBytes, 12},
                    Layout{"ManyChunks", 4, OpenDmlFile::DefaultSegmentBytes, 19},
                    Layout{"AcrossSegments", 3, 20000, 23}),
    [](const auto& info) { return std::string(info.param.name); });

// Recordings made before the index was kept as the frames came: one ix00 after the frames of
// each segment, written when the segment ended (64x48 Motion JPEG, segments of 4096 bytes for
// the second). Taken up, torn or not, they are indexed whole and go on in the new layout.
TEST(OpenDmlFileEarlierLayout, IsTakenUpAndIndexedWhole)
{
    struct Case
    {
        const char* file;
        std::uint64_t segmentBytes;
        int frames;
        bool torn;
    };
    for (const Case& c : {Case{"earlier-closed.avi", OpenDmlFile::DefaultSegmentBytes, 5, false},
                          Case{"earlier-closed.avi", OpenDmlFile::DefaultSegmentBytes, 5, true},
                          Case{"earlier-segments-closed.avi", 4096, 9, false},
                          Case{"earlier-segments-closed.avi", 4096, 9, true}}) {
        SCOPED_TRACE(std::string(c.file) + (c.torn ? ", torn" : ""));
        TempFolder folder;
        const std::string path = folder / "rec.avi";
        std::filesystem::copy_file(
            std::string(LAPSECAM_SOURCE_DIR) + "/tests/platform/avicap/avi/data/" + c.file, path);
        const auto before = readOpenDmlIndex(path);
        ASSERT_EQ(before.error, "");
        ASSERT_EQ(before.indexedFrames, std::uint32_t(c.frames));
        const auto picture = testing_support::readPackets(path).front();
        int kept = c.frames;
        if (c.torn) {
            ASSERT_EQ(
                ::truncate(path.c_str(), static_cast<off_t>(before.indexedOffsets.back() + 20)), 0);
            kept -= 1;
        }

        auto file = resumeFile(path, c.segmentBytes);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->frames(), std::uint32_t(kept));
        EXPECT_EQ(readOpenDmlIndex(path).indexedFrames, std::uint32_t(kept));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(file->appendFrame(picture.data(), picture.size(), true));
        ASSERT_TRUE(file->finish());
        const auto after = readOpenDmlIndex(path);
        EXPECT_EQ(after.error, "");
        EXPECT_EQ(after.indexedFrames, std::uint32_t(kept + 3));
        EXPECT_EQ(after.framesInFile, after.indexedFrames);
        const auto video = testing_support::probeVideo(path);
        EXPECT_EQ(video.readFrames, kept + 3);
        EXPECT_EQ(video.headerFrames, kept + 3);
        EXPECT_EQ(video.error, "");
    }
}

namespace {

std::uint32_t le32At(const std::string& path, std::uint64_t at)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(at));
    unsigned char b[4] = {};
    in.read(reinterpret_cast<char*>(b), 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

} // namespace

// While the first RIFF segment is open its size reads "not known yet" (0xFFFFFFFF), so that
// libavformat's reader follows the file as it grows; once the segment ends, made, taken up again
// or rolled over, it holds its true size.
TEST(OpenDmlFileRiffSize, IsUnknownWhileTheFirstSegmentIsOpenAndTrueOnceItEnds)
{
    constexpr std::uint32_t Unknown = 0xFFFFFFFFu;
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    const Layout oneSegment{"OneSegment", 4, OpenDmlFile::DefaultSegmentBytes, 0};
    {
        auto file = createFile(path, oneSegment);
        ASSERT_TRUE(file);
        EXPECT_EQ(le32At(path, 4), Unknown) << "before the first frame";
        for (int i = 0; i < 6; ++i) {
            append(*file, i);
            ASSERT_EQ(le32At(path, 4), Unknown) << "after frame " << i;
        }
        ASSERT_TRUE(file->finish());
        EXPECT_EQ(le32At(path, 4), sizeOf(path) - 8);
    }
    {
        auto file = resumeFile(path, OpenDmlFile::DefaultSegmentBytes);
        ASSERT_TRUE(file);
        EXPECT_EQ(le32At(path, 4), Unknown) << "taken up again";
        append(*file, 6);
        EXPECT_EQ(le32At(path, 4), Unknown);
        ASSERT_TRUE(file->finish());
        EXPECT_EQ(le32At(path, 4), sizeOf(path) - 8);
    }

    // Rolled over into an AVIX segment: the first RIFF ends where the next begins, and the open
    // one counts every frame.
    const std::string rolled = folder / "rolled.avi";
    auto file = createFile(rolled, Layout{"Segments", 3, 20000, 0});
    ASSERT_TRUE(file);
    std::uint32_t first = Unknown;
    for (int i = 0; first == Unknown; ++i) {
        ASSERT_LT(i, 100);
        append(*file, i);
        first = le32At(rolled, 4);
    }
    for (int i = 0; i < 3; ++i)
        append(*file, 200 + i);
    const std::uint64_t next = 8 + std::uint64_t(first);
    std::ifstream in(rolled, std::ios::binary);
    std::string tag(4, '\0');
    in.seekg(static_cast<std::streamoff>(next));
    in.read(tag.data(), 4);
    EXPECT_EQ(tag, "RIFF");
    EXPECT_EQ(next + 8 + le32At(rolled, next + 4), sizeOf(rolled));
    EXPECT_EQ(testing_support::probeVideo(rolled).readFrames,
              readOpenDmlIndex(rolled).framesInFile);
}
