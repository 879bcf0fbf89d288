// SPDX-License-Identifier: GPL-2.0-or-later
// Single-frame recording and the buffer file.
#include "VideoCapFixture.h"

#include "platform/win/FileSystem.h"
#include "support/vcl/ScopedPlaces.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>

using ::testing::ElementsAre;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

// Copies the recorded bytes into a zeroed structure, never more than either side holds. A wrong
// size is reported with EXPECT, since ASSERT cannot be used in a function that returns a value.
CAPTUREPARMS parmsOf(const avicap::ScriptedDriver::Message& m)
{
    CAPTUREPARMS parms{};
    EXPECT_EQ(m.record.size(), sizeof(parms));
    std::memcpy(&parms, m.record.data(), std::min(m.record.size(), sizeof(parms)));
    return parms;
}

// The order matters: the window's current setup is read first, so that the fields the control does
// not own go back unchanged, and the single-frame file is opened only after its name and setup are
// in place.
TEST_F(VideoCapTest, BeginFrameCaptureWritesSevenFieldsAndKeepsTheRest)
{
    cap->SetMicroSecPerFrame(1000000);
    cap->SetCapIndexSize(324000);
    cap->SetCapAudio(true);   // stored only:
    cap->SetCapTimeLimit(60); // neither reaches the record
    cap->SetVideoFileName("/rec/2024-05-01 13.avi");
    cap->SetDriverOpen(true);
    // Opening sends messages as well; from here on the log holds only those of BeginFrameCapture.
    log.clear();
    EXPECT_TRUE(cap->BeginFrameCapture());
    EXPECT_THAT(messageIds(), ElementsAre(WM_CAP_GET_SEQUENCE_SETUP, WM_CAP_FILE_SET_CAPTURE_FILEA,
                                          WM_CAP_SET_SEQUENCE_SETUP, WM_CAP_SINGLE_FRAME_OPEN));
    EXPECT_EQ(logOf(WM_CAP_GET_SEQUENCE_SETUP)[0].wParam, 96u);
    EXPECT_EQ(logOf(WM_CAP_FILE_SET_CAPTURE_FILEA)[0].text, "/rec/2024-05-01 13.avi");

    const auto set = driver().messagesOf(WM_CAP_SET_SEQUENCE_SETUP);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].wParam, 96u);
    ASSERT_EQ(set[0].record.size(), 96u);

    // Each byte is what the window reported, except the seven fields at their offsets.
    std::vector<std::uint8_t> expected(96);
    // Starts from the setup the scripted driver reports, so a change to a byte outside the seven
    // fields shows up in the final comparison.
    std::memcpy(expected.data(), &driver().sequenceSetup, 96);
    auto put = [&](std::size_t offset, std::uint32_t value) {
        std::memcpy(expected.data() + offset, &value, 4);
    };
    // Offsets follow the Win32 CAPTUREPARMS layout of 4-byte fields: the frame period at 0, fYield
    // at 12, dwIndexSize at 16, fCaptureAudio at 32, vKeyAbort at 40 (27 is Escape), fLimitEnabled
    // at 52 and fMCIControl at 60. Audio and time limit are expected as 0 in spite of the two
    // setters called above.
    put(0, 1000000);
    put(12, 0xFFFFFFFFu);
    put(16, 324000);
    put(32, 0);
    put(40, 27);
    put(52, 0);
    put(60, 0);
    EXPECT_EQ(set[0].record, expected);
}

// The property itself accepts and keeps 0; the replacement by 1800 takes place when the record is
// filled in.
TEST_F(VideoCapTest, IndexSizeZeroIsSentAs1800)
{
    cap->SetCapIndexSize(0);
    cap->SetDriverOpen(true);
    cap->BeginFrameCapture();
    EXPECT_EQ(parmsOf(driver().messagesOf(WM_CAP_SET_SEQUENCE_SETUP).at(0)).dwIndexSize, 1800u);
}

// BeginFrameCapture takes its result from WM_CAP_SINGLE_FRAME_OPEN, the last message it sends. The
// other two methods return the answer to their own message.
TEST_F(VideoCapTest, RecordingResultsArePassedBack)
{
    cap->SetDriverOpen(true);
    driver().respond(WM_CAP_SINGLE_FRAME_OPEN, 0);
    driver().respond(WM_CAP_SINGLE_FRAME, 0);
    driver().respond(WM_CAP_SINGLE_FRAME_CLOSE, 0);
    EXPECT_FALSE(cap->BeginFrameCapture());
    EXPECT_FALSE(cap->CaptureFrame());
    EXPECT_FALSE(cap->EndFrameCapture());
    driver().respond(WM_CAP_SINGLE_FRAME, 1);
    driver().respond(WM_CAP_SINGLE_FRAME_CLOSE, 1);
    EXPECT_TRUE(cap->CaptureFrame());
    EXPECT_TRUE(cap->EndFrameCapture());
}

// Beginning and stopping just return false without a driver, but CaptureFrame and EndFrameCapture
// throw. A caller that ignores a false BeginFrameCapture therefore meets the exception at its
// first frame.
TEST_F(VideoCapTest, ClosedDriverRecordsNothing)
{
    EXPECT_FALSE(cap->BeginFrameCapture());
    EXPECT_FALSE(cap->StopCapture());
    EXPECT_THAT([&] { cap->CaptureFrame(); }, ThrowsMessage<ENotOpen>(StrEq("Driver not Open")));
    EXPECT_THAT([&] { cap->EndFrameCapture(); }, ThrowsMessage<ENotOpen>(StrEq("Driver not Open")));
    EXPECT_TRUE(log.empty());
}

// The status is fetched after WM_CAP_STOP even when the window answers 0, and the status event
// arrives once for it. A maintainer must not return early on failure.
TEST_F(VideoCapTest, StopCaptureRefreshesWhateverTheResult)
{
    cap->SetDriverOpen(true);
    countStatus();
    log.clear();
    driver().respond(WM_CAP_STOP, 0);
    EXPECT_FALSE(cap->StopCapture());
    EXPECT_THAT(messageIds(), ElementsAre(WM_CAP_STOP, WM_CAP_GET_STATUS));
    EXPECT_EQ(statusCount, 1);
    driver().respond(WM_CAP_STOP, 1);
    EXPECT_TRUE(cap->StopCapture());
}

// Closing does not finish a recording that was begun. The close message comes from
// EndFrameCapture, so the caller has to call that before closing the driver.
TEST_F(VideoCapTest, ClosingSendsNoSingleFrameClose)
{
    cap->SetDriverOpen(true);
    cap->BeginFrameCapture();
    cap->SetDriverOpen(false);
    EXPECT_EQ(countOf(WM_CAP_SINGLE_FRAME_CLOSE), 0);
}

// The name has 309 characters, more than the 260 of the Windows MAX_PATH, so a fixed buffer of
// that size on the way to the message would cut it.
TEST_F(VideoCapTest, LongFileNameIsPassedOnWhole)
{
    const std::string name = "/tmp/" + std::string(300, 'n') + ".avi";
    cap->SetVideoFileName(name);
    cap->SetDriverOpen(true);
    cap->BeginFrameCapture();
    EXPECT_EQ(driver().messagesOf(WM_CAP_FILE_SET_CAPTURE_FILEA).at(0).text, name);
}

// Runs the control against a temporary directory of the test's own, so that the files found there
// are the buffer files the control made.
class BufferFile : public VideoCapTest
{
protected:
    // Directory iteration has no fixed order, so the tests check that there is exactly one file
    // before they use its name.
    std::vector<std::string> tempFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(places.tempDirectory()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Gives the path in the n-th capture file message since the log was last cleared; at() throws
    // if fewer were sent.
    std::string capturePath(std::size_t n) const
    {
        return logOf(WM_CAP_FILE_SET_CAPTURE_FILEA).at(n).text;
    }

    testing_support::ScopedPlaces places;
};

// Goes through the life of a buffer file on an open driver: a first size creates and allocates it,
// a second size allocates the same file again, and size 0 restores the video file name and deletes
// it.
TEST_F(BufferFile, CreatedWhileOpenThenGivenUp)
{
    cap->SetVideoFileName("/rec/hour.avi");
    cap->SetDriverOpen(true);
    log.clear();
    cap->SetBufferFileSize(10);
    const auto files = tempFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_THAT(files[0], StartsWith("cap"));
    EXPECT_THAT(messageIds(), ElementsAre(WM_CAP_FILE_SET_CAPTURE_FILEA, WM_CAP_FILE_ALLOCATE));
    // The two parts are joined without a separator, so tempDirectory() has to end in one.
    EXPECT_EQ(capturePath(0), places.tempDirectory() + files[0]);
    // The property counts megabytes and the message bytes: 10 is sent as 10485760.
    EXPECT_EQ(logOf(WM_CAP_FILE_ALLOCATE)[0].lParam, 10 * 1048576);

    log.clear();
    cap->SetBufferFileSize(20);
    EXPECT_EQ(tempFiles(), files) << "the same file, allocated again";
    EXPECT_EQ(capturePath(0), places.tempDirectory() + files[0]);
    EXPECT_EQ(logOf(WM_CAP_FILE_ALLOCATE).at(0).lParam, 20 * 1048576);

    log.clear();
    cap->SetBufferFileSize(0);
    EXPECT_THAT(messageIds(), ElementsAre(WM_CAP_FILE_SET_CAPTURE_FILEA));
    EXPECT_EQ(capturePath(0), "/rec/hour.avi");
    EXPECT_TRUE(tempFiles().empty());
}

// The size written while closed takes effect at the next opening, which creates the file and
// allocates it.
TEST_F(BufferFile, WhileClosedOnlyTheSizeIsStored)
{
    cap->SetBufferFileSize(10);
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_TRUE(log.empty());
    cap->SetDriverOpen(true);
    EXPECT_THAT(messageIds(), ::testing::Contains(WM_CAP_FILE_ALLOCATE));
    EXPECT_EQ(tempFiles().size(), 1u);
}

// Buffer files do not outlive the connection. The size stays set, so the second opening makes a
// file again without another call to SetBufferFileSize.
TEST_F(BufferFile, EachOpeningMakesANewOneAndClosingDeletesIt)
{
    cap->SetBufferFileSize(1);
    cap->SetDriverOpen(true);
    const auto first = tempFiles();
    ASSERT_EQ(first.size(), 1u);
    log.clear();
    cap->SetDriverOpen(false);
    // The capture file is pointed back at the video file name before the disconnect, while the
    // window still has its driver.
    EXPECT_THAT(messageIds(), ElementsAre(WM_CAP_FILE_SET_CAPTURE_FILEA, WM_CAP_DRIVER_DISCONNECT));
    EXPECT_EQ(capturePath(0), "Video.avi");
    EXPECT_TRUE(tempFiles().empty());

    cap->SetDriverOpen(true);
    ASSERT_EQ(tempFiles().size(), 1u);
    cap.reset();
    EXPECT_TRUE(tempFiles().empty()) << "destroying the control deletes it as well";
}

// With a buffer file held, the window already records into it. Sending the video file name here,
// as happens without a buffer, would take the recording away from the allocated file.
TEST_F(BufferFile, BeginFrameCaptureLeavesTheCaptureFileAlone)
{
    cap->SetBufferFileSize(1);
    cap->SetDriverOpen(true);
    log.clear();
    EXPECT_TRUE(cap->BeginFrameCapture());
    EXPECT_EQ(countOf(WM_CAP_FILE_SET_CAPTURE_FILEA), 0);
}

// The file is created and the size stored before the allocation is tried, and neither is undone
// when the window refuses. The control goes on treating the file as its buffer until closing
// deletes it.
TEST_F(BufferFile, RefusedAllocationKeepsTheFileHeld)
{
    cap->SetDriverOpen(true);
    driver().respond(WM_CAP_FILE_ALLOCATE, 0);
    EXPECT_THAT([&] { cap->SetBufferFileSize(10); },
                ThrowsMessage<EBufferFileError>(StrEq("Could not create tmp file")));
    ASSERT_EQ(tempFiles().size(), 1u);
    EXPECT_EQ(cap->BufferFileSize(), 10);
    log.clear();
    cap->BeginFrameCapture();
    EXPECT_EQ(countOf(WM_CAP_FILE_SET_CAPTURE_FILEA), 0) << "the capture file is the buffer file";
    cap->SetDriverOpen(false);
    EXPECT_TRUE(tempFiles().empty());
}

// The exception leaves SetDriverOpen half-way: the connection stands and DriverOpen() is true, but
// scale and preview rate were not sent. A caller that catches it has an open driver to deal with.
TEST_F(BufferFile, RefusedAllocationWhileOpeningLeavesTheWindowOpen)
{
    cap->SetBufferFileSize(10);
    driver().respond(WM_CAP_FILE_ALLOCATE, 0);
    EXPECT_THROW(cap->SetDriverOpen(true), EBufferFileError);
    EXPECT_TRUE(cap->DriverOpen());
    EXPECT_EQ(countOf(WM_CAP_SET_SCALE), 0) << "the later steps of opening are not done";
    EXPECT_EQ(countOf(WM_CAP_SET_PREVIEWRATE), 0);
}

struct SizeCase
{
    std::uint16_t megabytes;
    bool overflows;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.megabytes << " MB";
}

class BufferFileSize : public BufferFile, public ::testing::WithParamInterface<SizeCase>
{
};

// The size in bytes must fit a signed 32-bit integer, whose largest value is 2147483647. 2047 MB
// is 2146435072 and fits; 2048 MB is 2147483648, one too many.
TEST_P(BufferFileSize, OverflowsAsSigned32BitFrom2048)
{
    cap->SetDriverOpen(true);
    log.clear();
    if (GetParam().overflows) {
        EXPECT_THAT([&] { cap->SetBufferFileSize(GetParam().megabytes); },
                    ThrowsMessage<vcl::EIntOverflow>(StrEq("Integer overflow")));
        // The overflow is raised before the window is asked to allocate, so no wrapped size
        // reaches it.
        EXPECT_EQ(countOf(WM_CAP_FILE_ALLOCATE), 0);
    } else {
        cap->SetBufferFileSize(GetParam().megabytes);
        ASSERT_EQ(countOf(WM_CAP_FILE_ALLOCATE), 1);
        EXPECT_EQ(logOf(WM_CAP_FILE_ALLOCATE)[0].lParam,
                  static_cast<LPARAM>(GetParam().megabytes) * 1048576);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BufferFileSize,
                         ::testing::Values(SizeCase{1, false}, SizeCase{2047, false},
                                           SizeCase{2048, true}, SizeCase{65535, true}));

// The control does not create the directory itself. This error carries a further text after the
// colon, hence the match on its beginning, while a refused allocation gives the bare message.
TEST_F(BufferFile, MissingTempDirectoryIsReported)
{
    std::filesystem::remove_all(places.tempDirectory());
    cap->SetDriverOpen(true);
    EXPECT_THAT([&] { cap->SetBufferFileSize(10); },
                ThrowsMessage<EBufferFileError>(StartsWith("Could not create tmp file: ")));
    EXPECT_EQ(countOf(WM_CAP_FILE_ALLOCATE), 0);
}

} // namespace
