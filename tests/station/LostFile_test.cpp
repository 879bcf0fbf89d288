// SPDX-License-Identifier: GPL-2.0-or-later
// The hour's file is where its name says, or nothing is written: a link planted in its place is
// not written through; a folder removed or detached, or the file deleted, while recording is
// noticed by the once-a-second look and the path recorded into again; a descriptor whose writes
// fail (a disk pulled) is given up for the path, opened anew.
#include "support/station/StationTest.h"

#include "platform/win/services/IoWorker.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/avi/SyncRecorder.h"
#include "support/vcl/EventLogCapture.h"

#include <gmock/gmock.h>

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using testing_support::EventLogCapture;
using testing_support::probeVideo;
using testing_support::StationTest;
namespace fs = std::filesystem;

namespace {

class LostFileTest : public StationTest
{
protected:
    LostFileTest() { installTestPattern(); }
    ~LostFileTest() override { destroyForm(); }

    std::string banner() { return form().VideoCap1->BannerText(); }
    std::string file() { return video() + "20240305_07.AVI"; }

    EventLogCapture log;
};

// Every descriptor of this process on path is made one that cannot be written: each write then
// fails as on a disk that went, while the file itself stays as it was.
void breakDescriptorsOf(const std::string& path)
{
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) != path)
            continue;
        const int readOnly = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(readOnly, 0);
        ASSERT_GE(::dup3(readOnly, std::stoi(entry.path().filename()), O_CLOEXEC), 0);
        ::close(readOnly);
    }
}

TEST_F(LostFileTest, ALinkInTheHoursPlaceIsShownAsNotOursAndNothingIsWrittenThroughIt)
{
    TMainForm& f = createForm("2024-03-05 07:45:10");
    const std::string target = places.root() / "elsewhere.AVI";
    fs::create_symlink(target, file());
    click(f.BtStart);
    advance(2s);
    const std::string refused = "cannot record into " + file() +
                                ": it is a link, not a recording of this program; nothing is "
                                "written through it";
    EXPECT_EQ(banner(), "Not recording: " + refused);
    EXPECT_THAT(log.containing("Not recording into " + file() + ": C" + refused.substr(1)),
                SizeIs(1));
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    EXPECT_EQ(fs::read_symlink(file()), target);
    EXPECT_EQ(f.Label5->Caption(), "Captured frames: 0");
    EXPECT_THAT(errorBoxes(), IsEmpty());

    // Once the link is gone, the hour is recorded from the next frame on.
    fs::remove(file());
    advance(1s);
    EXPECT_EQ(banner(), "");
    click(f.BtStop);
    EXPECT_EQ(probeVideo(file()).readFrames, 2);
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
}

TEST_F(LostFileTest, AFileWhoseFolderOrNameGoesIsNoticedAndItsPathRecordedIntoAgain)
{
    const std::string detached = places.root() / "detached/";
    struct Case
    {
        const char* what;
        std::function<void(const std::string& folder, const std::string& file)> lose;
        std::string cause;
    } cases[] = {
        {"rm -rf of the folder",
         [](const std::string& folder, const std::string&) { fs::remove_all(folder); },
         "its folder " + video() + " is gone"},
        {"umount -l: another folder under the name",
         [&](const std::string& folder, const std::string&) {
             fs::rename(folder, detached);
             fs::create_directory(folder);
         },
         "its folder " + video() +
             " was removed or its file system detached; the folder by that name is another one"},
        {"the file deleted", [](const std::string&, const std::string& path) { fs::remove(path); },
         "it was deleted or replaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(detached);
        fs::remove_all(video());
        fs::create_directories(video());
        log.clear();
        TMainForm& f = createForm("2024-03-05 07:45:10");
        click(f.BtStart);
        advance(2s);
        c.lose(video(), file());
        // The frames of the next second still go into the lost file; the look with the sync
        // finds it gone.
        advance(1s);
        const std::string lost = "Lost " + file() + ": " + c.cause;
        EXPECT_THAT(log.containing("recording: " + lost), SizeIs(1));
        // Shown until a frame reaches the file again.
        EXPECT_EQ(banner(), "Not recording: l" + lost.substr(1));
        EXPECT_THAT(log.containing("Not recording into " + file() + ": " + lost), SizeIs(1));
        advance(2s);
        EXPECT_EQ(banner(), "");
        EXPECT_THAT(log.containing("Recording into " + file() + " again"), SizeIs(1));
        EXPECT_THAT(log.containing("Lost " + file() + ": " + c.cause +
                                   "; its 6 frames are not "
                                   "in the folder"),
                    SizeIs(1));
        click(f.BtStop);
        // The path holds the frames from the moment the loss was seen; nothing calls the lost
        // file complete.
        EXPECT_EQ(probeVideo(file()).readFrames, 4);
        EXPECT_THAT(log.containing("Completed " + file()),
                    testing::ElementsAre(HasSubstr("with 4 frames")));
        EXPECT_THAT(log.containing("Opened new file " + file()), SizeIs(2));
        EXPECT_THAT(errorBoxes(), IsEmpty());
        if (fs::exists(detached)) {
            EXPECT_EQ(probeVideo(detached + "20240305_07.AVI").readFrames, 6);
        }
        destroyForm();
    }
}

TEST_F(LostFileTest, AFolderThatCannotBeMadeYetIsShownAndRecordedIntoOnceItCanBe)
{
    const std::string folder = places.root() / "usb/lapse/";
    const std::string path = folder + "20240305_07.AVI";
    fs::create_directories(folder);
    TMainForm& f = createForm("2024-03-05 07:45:10");
    f.EdFolder->SetText(folder);
    click(f.BtStart);
    advance(2s);
    fs::remove_all(places.root() / "usb"); // the disk with the folder is gone
    advance(1s);
    // Seen by the look with the sync: the path is tried again at once, not at the next tick.
    QCoreApplication::processEvents();
    EXPECT_EQ(banner(), "Not recording: cannot open " + path + ": No such file or directory");
    // Said by the capture service as it found it and as it closed the file, by the station as
    // the cause the frames did not reach the file.
    EXPECT_THAT(log.containing("Lost " + path + ": its folder " + folder + " is gone"), SizeIs(3));
    EXPECT_THAT(log.containing("Not recording into " + path + ": Lost " + path), SizeIs(1));

    places.root().mkdir("usb"); // back: the folder on it is made again
    advance(1s);
    EXPECT_EQ(banner(), "");
    click(f.BtStop);
    EXPECT_EQ(probeVideo(path).readFrames, 2);
    EXPECT_THAT(log.containing("Claimed the folder " + folder), SizeIs(2));
}

TEST_F(LostFileTest, AfterAWriteFailsThePathIsOpenedAgainNotTheDeadDescriptor)
{
    TMainForm& f = createForm("2024-03-05 07:45:10");
    click(f.BtStart);
    advance(2s);
    breakDescriptorsOf(file());
    advance(2s);
    // The frame that failed went into the file opened again by its path, and every one after.
    EXPECT_THAT(log.containing("Resumed " + file() + " with 4 frames"), SizeIs(1));
    EXPECT_EQ(banner(), "");
    EXPECT_EQ(f.Label5->Caption(), "Captured Frames: 8");
    click(f.BtStop);
    EXPECT_EQ(probeVideo(file()).readFrames, 8);
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

TEST_F(LostFileTest, AfterASyncFailsThePathIsOpenedAgainAndRecordingGoesOnOnceTheDiskIsBack)
{
    TMainForm& f = createForm("2024-03-05 07:45:10");
    click(f.BtStart);
    advance(2s);
    testing_support::SyncRecorder syncs;
    syncs.failDataSyncs();
    advance(2s); // the failed sync is told here, after the last frame
    advance(1s);
    EXPECT_THAT(log.containing("Cannot sync " + file() +
                               ": Input/output error; the file is given up, to be opened again"),
                Not(IsEmpty()));
    EXPECT_THAT(log.containing("Resumed " + file()), Not(IsEmpty()));
    syncs.failDataSyncs(false);
    advance(2s);
    EXPECT_EQ(banner(), "");
    click(f.BtStop);
    EXPECT_GE(probeVideo(file()).readFrames, 8);
    EXPECT_THAT(errorBoxes(), IsEmpty());
}

TEST_F(LostFileTest, AFileReplacedByItsConversionIsNotTakenForALostOne)
{
    TMainForm& f = createForm("2024-03-05 07:45:10");
    ASSERT_TRUE(testing_support::runCommand(
        "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=2", "-frames:v",
                   "6", "-c:v", "rawvideo", "-pix_fmt", "bgr24", file()}));
    dialogs.answer(vcl::mrNo); // the file found at the first Start is kept
    click(f.BtStart);
    advance(1s);
    win::IoWorker::instance().drain();
    ASSERT_THAT(log.containing("is converted: 6 frames"), SizeIs(1));
    advance(3s);
    EXPECT_THAT(log.containing("Lost "), IsEmpty());
    click(f.BtStop);
    EXPECT_EQ(probeVideo(file()).readFrames, 14);
}

} // namespace
