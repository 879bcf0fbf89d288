// SPDX-License-Identifier: GPL-2.0-or-later
// Opening and completing a recording never waits for the disk: the syncs of the header, of a
// repaired file and of a completed one run on the I/O worker, after the last write they must
// cover, and a sync that fails there is logged and told to the error callback.
#include "platform/avicap/writer/AviWriter.h"

#include "platform/win/services/IoWorker.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/avi/SyncRecorder.h"
#include "support/avicap/base/TestFrames.h"
#include "support/avicap/writer/PipelineWriter.h"
#include "support/vcl/EventLogCapture.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

using namespace avicap;
using testing::HasSubstr;
using testing_support::bgrFrame;
using testing_support::PipelineWriter;
using testing_support::probeVideo;
using testing_support::SyncRecorder;
using testing_support::TempFolder;
using win::IoWorker;

namespace {

AviWriterSettings smallMotionJpeg()
{
    AviWriterSettings settings;
    settings.width = 160;
    settings.height = 120;
    settings.microSecPerFrame = 500000;
    return settings;
}

off_t sizeOf(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

void writeFrames(PipelineWriter& writer, int from, int to)
{
    for (int i = from; i < to; ++i) {
        const Result r = writer.writeFrame(bgrFrame(160, 120, i));
        ASSERT_TRUE(r) << r.error();
    }
}

} // namespace

TEST(AviWriterSync, OpeningANewFileSyncsItsHeaderAndItsFolderOnTheWorker)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    SyncRecorder syncs;
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, smallMotionJpeg()));
    EXPECT_FALSE(syncs.anyOn(std::this_thread::get_id()));
    IoWorker::instance().drain();

    const auto data = syncs.of(path, SyncKind::Data);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_NE(data[0].thread, std::this_thread::get_id());
    EXPECT_EQ(data[0].size, sizeOf(path)); // the whole header
    const auto entry = syncs.of(folder.path(), SyncKind::Folder);
    ASSERT_EQ(entry.size(), 1u);
    EXPECT_NE(entry[0].thread, std::this_thread::get_id());
    EXPECT_FALSE(syncs.anyOn(std::this_thread::get_id()));
    ASSERT_TRUE(writer.close());
}

TEST(AviWriterSync, CompletingAFileReturnsAtOnceAndTheWorkerSyncsItAfterItsLastWrite)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    SyncRecorder syncs;
    {
        PipelineWriter writer;
        ASSERT_TRUE(writer.open(path, smallMotionJpeg()));
        writeFrames(writer, 0, 3);
        IoWorker::instance().drain();
        syncs.clear();
        testing_support::WorkerGate gate; // the disk is stuck
        ASSERT_TRUE(writer.close());
        EXPECT_TRUE(syncs.seen().empty());
    }
    const off_t complete = sizeOf(path);
    IoWorker::instance().drain();
    const auto data = syncs.of(path, SyncKind::Data);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_NE(data[0].thread, std::this_thread::get_id());
    EXPECT_EQ(data[0].size, complete); // the index and the final header included
    EXPECT_EQ(probeVideo(path).readFrames, 3);
}

// The repair truncates, which waits for the write-back of what it cuts: it runs on the worker,
// before the sync, and the GUI thread leaves the file as it is.
TEST(AviWriterSync, ReopeningRepairsAndSyncsTheFileOnTheWorker)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    {
        PipelineWriter writer;
        ASSERT_TRUE(writer.open(path, smallMotionJpeg()));
        writeFrames(writer, 0, 4);
        ASSERT_TRUE(writer.close());
    }
    IoWorker::instance().drain();
    // The end torn as by a crash in the middle of the last frame.
    ASSERT_EQ(::truncate(path.c_str(), sizeOf(path) - 300), 0);
    const off_t torn = sizeOf(path);

    SyncRecorder syncs;
    PipelineWriter writer;
    {
        testing_support::WorkerGate gate; // a worker still busy with the disk
        ASSERT_TRUE(writer.open(path, smallMotionJpeg()));
        EXPECT_EQ(writer.frameCount(), 3u);
        EXPECT_EQ(sizeOf(path), torn);
        // A frame taken meanwhile is held, and follows the repaired file's frames.
        writeFrames(writer, 4, 5);
        EXPECT_EQ(writer.frameCount(), 4u);
        EXPECT_FALSE(writer.joining());
        EXPECT_EQ(sizeOf(path), torn);
    }
    IoWorker::instance().drain();
    EXPECT_FALSE(syncs.anyOn(std::this_thread::get_id()));
    const auto data = syncs.of(path, SyncKind::Data);
    ASSERT_GE(data.size(), 1u);
    EXPECT_NE(data[0].thread, std::this_thread::get_id());
    EXPECT_LT(data[0].size, torn); // the torn frame cut off before the first sync
    EXPECT_EQ(writer.frameCount(), 4u);
    writeFrames(writer, 5, 6);
    ASSERT_TRUE(writer.close());
    IoWorker::instance().drain();
    EXPECT_EQ(probeVideo(path).readFrames, 5);
}

// Stop and Start again while the worker has not yet taken the file up: the next take-up follows
// on the worker too, and the GUI thread never waits for it (a wait here would hold on the gate).
TEST(AviWriterSync, StartingAgainBeforeTheWorkerTookTheFileUpWaitsForNothing)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    {
        PipelineWriter writer;
        ASSERT_TRUE(writer.open(path, smallMotionJpeg()));
        writeFrames(writer, 0, 3);
        ASSERT_TRUE(writer.close());
    }
    IoWorker::instance().drain();
    {
        testing_support::WorkerGate gate;
        for (int run = 0; run < 3; ++run) {
            PipelineWriter writer;
            ASSERT_TRUE(writer.open(path, smallMotionJpeg()));
            EXPECT_EQ(writer.frameCount(), std::uint32_t(3 + run));
            writeFrames(writer, 3 + run, 4 + run);
            ASSERT_TRUE(writer.close());
        }
    }
    IoWorker::instance().drain();
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, smallMotionJpeg()));
    IoWorker::instance().drain();
    EXPECT_EQ(writer.frameCount(), 6u);
    ASSERT_TRUE(writer.close());
    IoWorker::instance().drain();
    EXPECT_EQ(probeVideo(path).readFrames, 6);
}

TEST(AviWriterSync, ASyncOfACompletedFileThatFailsIsLoggedAndToldAfterTheWriterIsGone)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    SyncRecorder syncs;
    testing_support::EventLogCapture log;
    std::vector<std::string> errors;
    {
        PipelineWriter writer;
        writer.setListener({{}, [&](const std::string& text) { errors.push_back(text); }, {}, {}});
        ASSERT_TRUE(writer.open(path, smallMotionJpeg()));
        writeFrames(writer, 0, 2);
        IoWorker::instance().drain();
        syncs.failDataSyncs();
        ASSERT_TRUE(writer.close()); // the sync has not run yet
    }
    IoWorker::instance().drain();
    const std::string expected = "Cannot sync " + path + ": Input/output error";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr(expected));
    EXPECT_EQ(log.containing(expected).size(), 1u);
}

TEST(AviWriterSync, ASyncOfTheHeaderThatFailsFailsTheNextFrameWithItsReason)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    SyncRecorder syncs;
    testing_support::EventLogCapture log;
    syncs.failDataSyncs();
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, smallMotionJpeg()));
    IoWorker::instance().drain();
    const Result next = writer.writeFrame(bgrFrame(160, 120, 0));
    EXPECT_FALSE(next);
    EXPECT_THAT(next.error(), HasSubstr("Cannot sync " + path));
    EXPECT_EQ(next.errorNumber(), EIO) << "the sync's errno travels with it";
    EXPECT_EQ(log.containing("Cannot sync " + path).size(), 1u);
    (void)writer.close();
}
