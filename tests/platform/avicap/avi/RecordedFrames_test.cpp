// SPDX-License-Identifier: GPL-2.0-or-later
// Each frame's time in the file: read back with its frame, kept by a take-up after a cut at any
// byte of the last frame's write, absent in files of the layout before it.
#include "platform/avicap/avi/RecordedFrames.h"

#include "platform/avicap/avi/OpenDmlFile.h"
#include "platform/avicap/encode/FrameEncoder.h"
#include "support/avicap/base/TestFrames.h"
#include "support/vcl/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace avicap;
using testing_support::TempFolder;

namespace {

// Each frame gets a time of its own, so one read back with a neighbour's time fails the
// comparison: timeOf(4) is 2,000,000 microseconds after timeOf(0).
FrameTime timeOf(int i)
{
    // 500 ms apart from 2027-03-01 09:30:00 UTC, an hour ahead in local time.
    return FrameTime{1803893400000000LL + 500000LL * i, 3600};
}

// The encoder is made only for the stream format it reports; the frames come from jpegFrame() at
// the same 160x120. The file is returned open, so a test chooses between finish() and just
// dropping it.
std::unique_ptr<OpenDmlFile> create(const std::string& path)
{
    const auto encoder = FrameEncoder::create(EncoderChoice{}, 160, 120);
    EXPECT_TRUE(encoder);
    win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    OpenDmlFile::Options options;
    options.microSecPerFrame = 500000;
    // Nine frames therefore need three chunks (4 + 4 + 1), and frame 4 is the first to open a
    // second one.
    options.indexEntries = 4; // index chunks among the frames
    auto file = OpenDmlFile::create(std::move(fd), path, (*encoder)->streamFormat(), options);
    EXPECT_TRUE(file) << file.error();
    return std::move(*file);
}

// Without a time the frame is written as the earlier layout has it. The function returns void
// because ASSERT_TRUE needs that; a failure leaves this helper, not the calling test.
void append(OpenDmlFile& file, int i, bool timed = true)
{
    const std::vector<std::uint8_t> data = testing_support::jpegFrame(160, 120, i).data;
    const Result r = file.appendFrame(data.data(), data.size(), true,
                                      timed ? std::optional<FrameTime>(timeOf(i)) : std::nullopt);
    ASSERT_TRUE(r) << r.error();
}

// The result has two layers: the outer one fails on a read error, the inner one is empty for a
// file that is not a recording of ours. Either way the caller gets a RecordedFrames without
// frames, so its check of the count fails before any frame is indexed.
RecordedFrames readBack(const std::string& path)
{
    win::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    auto read = RecordedFrames::read(fd.get());
    EXPECT_TRUE(read) << read.error();
    EXPECT_TRUE(read && *read) << "not taken for a recording of ours";
    return read && *read ? **read : RecordedFrames();
}

std::uint64_t sizeOf(const std::string& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return static_cast<std::uint64_t>(info.st_size);
}

} // namespace

TEST(RecordedFrames, EachFrameHasTheTimeItWasWrittenWith)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    auto file = create(path);
    for (int i = 0; i < 9; ++i)
        append(*file, i);
    // Read while the recorder still holds the file open, so the times must already be on disk
    // before finish() runs.
    const RecordedFrames open = readBack(path);
    ASSERT_EQ(open.frames.size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(open.frames[i].time, timeOf(i)) << "frame " << i;
    EXPECT_EQ(open.damage, "");
    ASSERT_TRUE(file->finish());
    const RecordedFrames finished = readBack(path);
    ASSERT_EQ(finished.frames.size(), 9u);
    EXPECT_EQ(finished.timedFrames(), 9u);
    EXPECT_EQ(finished.frames[8].time, timeOf(8));
}

TEST(RecordedFrames, AFileOfTheEarlierLayoutHasFramesWithoutTimes)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    auto file = create(path);
    for (int i = 0; i < 5; ++i)
        append(*file, i, i >= 3); // frames 3 and 4 recorded on into it with times
    ASSERT_TRUE(file->finish());
    const RecordedFrames read = readBack(path);
    ASSERT_EQ(read.frames.size(), 5u);
    EXPECT_FALSE(read.frames[0].time);
    EXPECT_FALSE(read.frames[2].time);
    EXPECT_EQ(read.frames[3].time, timeOf(3));
    EXPECT_EQ(read.timedFrames(), 2u);
}

// A kill may cut the last frame's write anywhere: in its index chunk, its time, its header or its
// data. The take-up keeps every frame before it with its time, and the next frame has its own.
TEST(RecordedFrames, ACutAtAnyByteOfTheLastWriteLosesOnlyThatFramesTime)
{
    TempFolder folder;
    const std::string whole = folder / "whole.avi";
    std::uint64_t before = 0;
    {
        auto file = create(whole);
        for (int i = 0; i < 4; ++i)
            append(*file, i);
        // The file's end after four frames, and so the start of the fifth frame's write.
        before = sizeOf(whole);
        append(*file, 4); // a new index chunk, the time, the frame: one write
    }
    const std::uint64_t after = sizeOf(whole);
    std::vector<std::uint8_t> bytes(after);
    {
        win::UniqueFd fd(::open(whole.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::pread(fd.get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(after));
    }
    // At least one byte of the fifth write is there and at least one is missing, so the cut always
    // falls inside it.
    for (std::uint64_t cut = before + 1; cut < after; cut += 7) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(before) + ".." +
                     std::to_string(after));
        const std::string path = folder / "cut.avi";
        {
            // Built anew from the whole recording each round, since the take-up below changes the
            // file it is given.
            win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            ASSERT_EQ(::pwrite(fd.get(), bytes.data(), cut, 0), static_cast<ssize_t>(cut));
        }
        // Before any take-up, the torn fifth frame must already be left out by the reader.
        const RecordedFrames cutFile = readBack(path);
        ASSERT_EQ(cutFile.frames.size(), 4u);
        EXPECT_EQ(cutFile.frames[3].time, timeOf(3));

        win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        auto resumed = OpenDmlFile::resume(fd, path, OpenDmlFile::DefaultSegmentBytes);
        ASSERT_TRUE(resumed) << resumed.error();
        ASSERT_TRUE(*resumed) << "the cut file was not taken up";
        // Frame number 4 is given timeOf(5), not timeOf(4), so a time left over from the torn
        // write would be noticed.
        append(**resumed, 5);
        ASSERT_TRUE((*resumed)->finish());
        const RecordedFrames taken = readBack(path);
        ASSERT_EQ(taken.frames.size(), 5u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(taken.frames[i].time, timeOf(i)) << "frame " << i;
        EXPECT_EQ(taken.frames[4].time, timeOf(5));
        EXPECT_EQ(taken.damage, "");
    }
}

TEST(RecordedFrames, ARecordingOfTheEarlierLayoutIsReadWithoutTimes)
{
    const RecordedFrames read = readBack(std::string(LAPSECAM_SOURCE_DIR) +
                                         "/tests/platform/avicap/avi/data/earlier-closed.avi");
    EXPECT_GT(read.frames.size(), 0u);
    EXPECT_EQ(read.timedFrames(), 0u);
}

TEST(RecordedFrames, AnotherMakersFileIsNotTakenForOurs)
{
    TempFolder folder;
    const std::string path = folder / "other.avi";
    // The length is passed because the literal holds zero bytes. It is split in two because the A
    // of AVI is a hex digit and would be read as part of the \x00 before it. The size field of 4
    // covers just the form type.
    const std::string riff("RIFF\x04\x00\x00\x00"
                           "AVI ",
                           12);
    {
        win::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_EQ(::pwrite(fd.get(), riff.data(), riff.size(), 0), 12);
    }
    win::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    auto read = RecordedFrames::read(fd.get());
    ASSERT_TRUE(read) << read.error();
    // A foreign file is no read error: the call succeeds and holds nothing.
    EXPECT_FALSE(*read);
}
