// SPDX-License-Identifier: GPL-2.0-or-later
// One open single-frame capture: its part of the status record, and what it tells the window as
// its file is converted and completed, with the codes the program acts on.

#include "platform/avicap/window/SingleFrameSession.h"

#include "platform/win/services/IoWorker.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/avi/SyncRecorder.h"
#include "support/avicap/base/Succeeded.h"
#include "support/avicap/base/TestFrames.h"
#include "support/avicap/writer/ChildProcess.h"
#include "support/vcl/SimulatedClock.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <QCoreApplication>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include <algorithm>
#include <cerrno>

namespace avicap {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing_support::bgrFrame;
using testing_support::succeeded;
using win::IoWorker;

struct Told
{
    int id = 0;
    std::string text;
};

auto told(int id, const testing::Matcher<std::string>& text)
{
    return testing::AllOf(Field(&Told::id, id), Field(&Told::text, text));
}

class SingleFrameSessionTest : public testing::Test
{
protected:
    SingleFrameSessionTest()
    {
        settings.encoder.kind = EncoderKind::Uncompressed;
        settings.width = 32;
        settings.height = 24;
        settings.stamp = false;
    }

    ~SingleFrameSessionTest() override { settle(); }

    std::unique_ptr<SingleFrameSession> open()
    {
        auto session = SingleFrameSession::open(
            path, settings,
            [this](int id, const std::string& text) {
                statuses.push_back({id, text});
            },
            [this](int id, const std::string& text) {
                errors.push_back({id, text});
            });
        EXPECT_TRUE(succeeded(session));
        return session ? std::move(session).value() : nullptr;
    }

    void write(SingleFrameSession& session, int frames)
    {
        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE(succeeded(session.write(bgrFrame(32, 24, i))));
    }

    // The worker's jobs done and their results handed back.
    static void settle()
    {
        IoWorker::instance().drain();
        QCoreApplication::sendPostedEvents();
    }

    testing_support::SimulatedClock clock{"2024-03-05 12:00:00"};
    testing_support::TempFolder folder;
    std::string path = folder / "rec.avi";
    AviWriterSettings settings;
    std::vector<Told> statuses;
    std::vector<Told> errors;
};

TEST_F(SingleFrameSessionTest, StatusCountsTheFramesWrittenAndMissedAndTheTimeSinceOpening)
{
    settings.maxFrames = 2;
    const auto session = open();
    ASSERT_TRUE(session);
    clock.advance(1200ms);
    write(*session, 2);
    EXPECT_FALSE(session->write(bgrFrame(32, 24, 2))); // the file is full
    session->countMissed();
    clock.advance(1300ms);

    StatusRecord status{};
    session->fillStatus(status);
    EXPECT_EQ(status.fCapturingNow, TRUE);
    EXPECT_EQ(status.dwCurrentVideoFrame, 2u);
    EXPECT_EQ(status.dwCurrentVideoFramesDropped, 2u);
    EXPECT_EQ(status.dwCurrentTimeElapsedMS, 2500u);
    EXPECT_TRUE(succeeded(session->complete()));
}

TEST_F(SingleFrameSessionTest, CompletingTellsOnceWithEveryFrameTheFileHolds)
{
    auto first = open();
    ASSERT_TRUE(first);
    write(*first, 2);
    ASSERT_TRUE(succeeded(first->complete()));
    EXPECT_TRUE(succeeded(first->complete())); // nothing is open any more: nothing to tell
    first.reset();
    settle();

    const auto again = open(); // takes the file up again
    ASSERT_TRUE(again);
    settle();
    write(*again, 1);
    StatusRecord status{};
    again->fillStatus(status);
    EXPECT_EQ(status.dwCurrentVideoFrame, 1u); // this capture's frames
    ASSERT_TRUE(succeeded(again->complete()));
    EXPECT_THAT(statuses,
                ElementsAre(told(code::StatusCaptureClosed, path + " is complete with 2 frames"),
                            told(code::StatusCaptureClosed, path + " is complete with 3 frames")));
    EXPECT_THAT(errors, testing::IsEmpty());
}

TEST_F(SingleFrameSessionTest, AFileOfAnotherFormatIsToldAsItIsConvertedAndCompleted)
{
    auto old = open();
    ASSERT_TRUE(old);
    write(*old, 3);
    ASSERT_TRUE(succeeded(old->complete()));
    old.reset();
    settle();
    statuses.clear();

    settings.encoder.kind = EncoderKind::MotionJpeg;
    {
        testing_support::WorkerGate gate; // the conversion waits
        const auto session = open();
        ASSERT_TRUE(session);
        write(*session, 2);
        ASSERT_TRUE(succeeded(session->complete()));
    }
    settle();
    // The banner the program shows while converting goes with the file's completion.
    EXPECT_THAT(statuses,
                ElementsAre(told(code::StatusConverting,
                                 "Converting the recording in " + path + " to the new format"),
                            told(code::StatusCaptureClosed,
                                 path + " is completed when its old frames are converted, with "
                                        "the 2 frames taken meanwhile")));
    EXPECT_THAT(errors, testing::IsEmpty());
}

// An H.264 frame leans on the one before: a frame the file refuses (here for a failed sync, after
// which the file goes on) must never reach the encoder, or the next frames lean on one that is not
// in the file. They must be the very chunks of a recording that never had that frame.
TEST_F(SingleFrameSessionTest, AFrameTheFileRefusesIsNeverEncoded)
{
    const auto kinds = FrameEncoder::available();
    if (std::find(kinds.begin(), kinds.end(), EncoderKind::H264) == kinds.end())
        GTEST_SKIP() << "H.264 is not in this libavcodec";
    settings.encoder.kind = EncoderKind::H264;
    auto record = [&](const std::string& file, bool refuseTheFirst) {
        path = file;
        testing_support::SyncRecorder syncs;
        syncs.failDataSyncs(refuseTheFirst, ENOSPC); // the header's sync
        const auto session = open();
        ASSERT_TRUE(session);
        settle();
        syncs.failDataSyncs(false);
        for (int i = refuseTheFirst ? 0 : 1; i < 5; ++i) {
            const Result written = session->write(bgrFrame(32, 24, i));
            EXPECT_EQ(bool(written), i != 0) << "frame " << i << ": " << written.error();
        }
        ASSERT_TRUE(succeeded(session->complete()));
        settle();
    };
    record(folder / "refused.avi", true);
    record(folder / "never.avi", false);
    const auto refused = testing_support::readPackets(folder / "refused.avi");
    EXPECT_EQ(refused.size(), 4u);
    EXPECT_TRUE(refused == testing_support::readPackets(folder / "never.avi"));
}

// A frame encoded but not written (the file at its size limit: as a full disk, room comes back)
// must not be leant on: the next H.264 frame written is a key frame, and the one after is not.
TEST_F(SingleFrameSessionTest, AfterAFrameThatCouldNotBeWrittenTheNextStandsAlone)
{
    const auto kinds = FrameEncoder::available();
    if (std::find(kinds.begin(), kinds.end(), EncoderKind::H264) == kinds.end())
        GTEST_SKIP() << "H.264 is not in this libavcodec";
    settings.encoder.kind = EncoderKind::H264;
    testing_support::ChildProcess child([&](int, int) {
        ::signal(SIGXFSZ, SIG_IGN);
        const auto session = open();
        if (!session)
            return 2;
        for (int i = 0; i < 3; ++i)
            if (!session->write(bgrFrame(32, 24, i)))
                return 3;
        struct stat info
        {
        };
        ::stat(path.c_str(), &info);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit full{static_cast<rlim_t>(info.st_size), limit.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &full);
        const bool failed = !session->write(bgrFrame(32, 24, 3));
        ::setrlimit(RLIMIT_FSIZE, &limit);
        if (!failed)
            return 4;
        for (int i = 4; i < 6; ++i)
            if (!session->write(bgrFrame(32, 24, i)))
                return 5;
        return session->complete() ? 0 : 6;
    });
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    auto idr = [](const std::vector<std::uint8_t>& packet) {
        for (std::size_t i = 0; i + 3 < packet.size(); ++i)
            if (packet[i] == 0 && packet[i + 1] == 0 && packet[i + 2] == 1 &&
                (packet[i + 3] & 0x1F) == 5)
                return true;
        return false;
    };
    const auto packets = testing_support::readPackets(path);
    ASSERT_EQ(packets.size(), 5u);
    std::vector<bool> keys;
    for (const auto& packet : packets)
        keys.push_back(idr(packet));
    EXPECT_THAT(keys, ElementsAre(true, false, false, true, false));
}

} // namespace
} // namespace avicap
