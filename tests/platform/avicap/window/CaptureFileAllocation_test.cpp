// SPDX-License-Identifier: GPL-2.0-or-later
// Reserving room for a capture file: the space is held without lengthening the file, a recording
// in it is kept, and a reservation the disk cannot hold fails with the reason.
#include "platform/avicap/window/CaptureFileAllocation.h"

#include "platform/avicap/writer/AviWriter.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/base/TestFrames.h"
#include "support/avicap/writer/PipelineWriter.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace avicap;
using testing::StartsWith;
using testing_support::PipelineWriter;
using testing_support::TempFolder;

TEST(CaptureFileAllocation, ReservesBlocksWithoutLengtheningTheFile)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    ASSERT_TRUE(preallocateCaptureFile(path, 4 << 20));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_GE(info.st_blocks * 512, 4 << 20);

    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, AviWriterSettings{}));
    ASSERT_TRUE(writer.writeFrame(testing_support::bgrFrame(320, 240, 0)));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(testing_support::probeVideo(path).readFrames, 1);
}

TEST(CaptureFileAllocation, KeepsTheRecordingAFileHolds)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    {
        PipelineWriter writer;
        ASSERT_TRUE(writer.open(path, AviWriterSettings{}));
        ASSERT_TRUE(writer.writeFrame(testing_support::bgrFrame(320, 240, 0)));
    }
    ASSERT_TRUE(preallocateCaptureFile(path, 1 << 20));
    EXPECT_EQ(testing_support::probeVideo(path).readFrames, 1);
}

TEST(CaptureFileAllocation, FailsWithTheReasonWhenTheDiskCannotHoldIt)
{
    TempFolder folder;
    const struct
    {
        std::string path;
        std::uint64_t bytes;
        std::string error;
    } cases[] = {
        {folder / "rec.avi", std::uint64_t(1) << 60, "Cannot reserve "},
        {folder / "missing/rec.avi", 1024, "Cannot open " + (folder / "missing/rec.avi") + ": "},
        {folder / std::string(300, 'a'), 1024, "Cannot open "},
    };
    for (const auto& c : cases) {
        const Result r = preallocateCaptureFile(c.path, c.bytes);
        EXPECT_FALSE(r) << c.path;
        EXPECT_THAT(r.error(), StartsWith(c.error));
    }
}

TEST(CaptureFileAllocation, NeverCreatesOrFillsTheTargetOfALinkInTheFilesPlace)
{
    TempFolder folder;
    const std::string link = folder / "rec.avi";
    const std::string target = folder / "target";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const Result r = preallocateCaptureFile(link, 1 << 20);
    EXPECT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith("Cannot record into " + link + ": it is a link"));
    struct stat info
    {
    };
    EXPECT_NE(::stat(target.c_str(), &info), 0);
}
