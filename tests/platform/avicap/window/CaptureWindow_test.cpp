// SPDX-License-Identifier: GPL-2.0-or-later
// The capture window through its messages: connecting, records, callbacks, preview, a
// procedure put in front of the window's, the capture file.

#include "platform/avicap/preview/PreviewWidget.h"
#include "platform/avicap/window/CaptureService.h"
#include "platform/win/Window.h"
#include "support/avicap/drivers/FakeFrameDriver.h"
#include "support/avicap/window/CaptureServiceFixture.h"
#include "support/vcl/SimulatedClock.h"

#include <gmock/gmock.h>

#include <QImage>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstring>
#include <map>

namespace avicap {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing_support::SimulatedClock;

// The simulated clock starts here. The tests count on from it, so only the time they advance
// matters.
const std::string Noon = "2024-03-05 12:00:00";

// Only driver 0 exists here, so a connect to any other number must fail. The tests reach the
// camera object directly to set what it delivers and to count what was asked of it.
class CaptureWindowTest : public CaptureServiceFixture
{
protected:
    CaptureWindowTest()
    {
        install({{0, camera}});
        createWindow();
    }

    std::shared_ptr<FakeFrameDriver> camera = std::make_shared<FakeFrameDriver>();
};

// True only when no pixel has any colour. An image without pixels counts as black too, so a check
// that expects black proves something only for an image of real size.
bool allBlack(const QImage& image)
{
    // One known format lets every widget grab be read alike. The mask below leaves out the alpha
    // byte, which is set even in black pixels.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if ((rgb.pixel(x, y) & 0xFFFFFF) != 0)
                return false;
    return true;
}

TEST_F(CaptureWindowTest, IsAChildOfItsParentAtTheGivenPlace)
{
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), parent);
    ASSERT_NE(captureWidget(), nullptr);
    EXPECT_EQ(captureWidget()->parentWidget(), &parentWidget);
    EXPECT_EQ(captureWidget()->geometry(), QRect(0, 0, 320, 240));
}

TEST_F(CaptureWindowTest, ParentThatIsNoWindowGivesNoCaptureWindow)
{
    // 0x7 stands for a handle that belongs to no window. The call must give no window rather than
    // one without a parent.
    EXPECT_EQ(createCaptureWindow("x", WS_CHILD, 0, 0, 10, 10, reinterpret_cast<HWND>(0x7), 1),
              nullptr);
}

TEST_F(CaptureWindowTest, ConnectAndDisconnect)
{
    EXPECT_NE(connect(0), 0);
    EXPECT_TRUE(camera->connected());
    EXPECT_EQ(camera->connects, 1);
    EXPECT_NE(send(msg::DriverDisconnect), 0);
    EXPECT_FALSE(camera->connected());
    EXPECT_EQ(camera->disconnects, 1);
    // Nothing is connected any more.
    EXPECT_EQ(send(msg::DriverDisconnect), 0);
    // With no driver connected the status can't be filled and the message gives 0, even for a
    // record of the right size.
    StatusRecord record{};
    EXPECT_EQ(send(msg::GetStatus, sizeof record, reinterpret_cast<LPARAM>(&record)), 0);
}

TEST_F(CaptureWindowTest, ConnectFailuresGiveZeroAndTheReason)
{
    EXPECT_EQ(connect(4), 0);
    EXPECT_THAT(lastError(), HasSubstr("no capture driver number 4"));

    camera->connectError = "Cannot open /dev/video0: Device or resource busy";
    EXPECT_EQ(connect(0), 0);
    EXPECT_THAT(lastError(), HasSubstr("\"Fake Camera\""));
    EXPECT_THAT(lastError(), HasSubstr("Device or resource busy"));
    // A connect that failed leaves the window without a driver, so the grab fails as well.
    EXPECT_EQ(send(msg::GrabFrame), 0);
}

TEST_F(CaptureWindowTest, DriverConnectedToOneWindowIsRefusedToAnother)
{
    ASSERT_NE(connect(0), 0);
    const HWND first = window;
    const HWND second = createCaptureWindow("second", WS_CHILD, 0, 0, 10, 10, parent, 5002);
    // Sent straight to the second window, since connect() works on the fixture's own.
    EXPECT_EQ(SendMessageA(second, msg::DriverConnect, 0, 0), 0);
    DestroyWindow(second);
    // Neither the refusal nor the destruction of the second window may disconnect the camera from
    // the first.
    EXPECT_TRUE(camera->connected());
    window = first;
}

TEST_F(CaptureWindowTest, DestroyingTheWindowDisconnectsAndForgetsIt)
{
    ASSERT_NE(connect(0), 0);
    // Keeps the handle's value, to show that a message sent to a destroyed window is answered with
    // 0.
    const HWND gone = window;
    DestroyWindow(window);
    window = nullptr;
    EXPECT_FALSE(camera->connected());
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_EQ(SendMessageA(gone, msg::GetUserData, 0, 0), 0);
}

TEST_F(CaptureWindowTest, DeletingTheParentWidgetDestroysTheWindow)
{
    // On the heap so that the test chooses when it dies. Qt deletes child widgets with their
    // parent, and the capture window must notice that although nobody calls DestroyWindow.
    auto holder = std::make_unique<QWidget>();
    const HWND holderWindow = win::createWindow(&DefWindowProcA, nullptr, holder.get(), 0, false);
    const HWND inner = createCaptureWindow("inner", WS_CHILD, 0, 0, 10, 10, holderWindow, 1);
    ASSERT_NE(SendMessageA(inner, msg::DriverConnect, 0, 0), 0);
    holder.reset();
    EXPECT_FALSE(IsWindow(inner));
    EXPECT_FALSE(camera->connected());
}

TEST_F(CaptureWindowTest, UserDataIsKept)
{
    EXPECT_EQ(send(msg::GetUserData), 0);
    send(msg::SetUserData, 0, 0x1234);
    EXPECT_EQ(send(msg::GetUserData), 0x1234);
}

TEST_F(CaptureWindowTest, CapabilitiesFillAtMostTheGivenSize)
{
    ASSERT_NE(connect(0), 0);
    DriverCapsRecord caps{};
    // Overwrites the zeros from the initialisation. Otherwise the fields expected to be 0 would
    // pass even if the window never wrote them.
    std::memset(&caps, 0x77, sizeof caps);
    ASSERT_NE(send(msg::DriverGetCaps, sizeof caps, reinterpret_cast<LPARAM>(&caps)), 0);
    EXPECT_EQ(caps.wDeviceIndex, 0u);
    EXPECT_EQ(caps.fHasOverlay, 0);
    EXPECT_EQ(caps.fHasDlgVideoFormat, 1);
    EXPECT_EQ(caps.fHasDlgVideoSource, 1);

    // A caller's record of 8 bytes gets 8 bytes.
    unsigned char small[16];
    std::memset(small, 0x55, sizeof small);
    ASSERT_NE(send(msg::DriverGetCaps, 8, reinterpret_cast<LPARAM>(small)), 0);
    // Bytes 0 to 7 are the window's to fill. Byte 7 has lost its 0x55 and byte 8, the first beyond
    // the stated size, still has it.
    EXPECT_EQ(small[7], 0);
    EXPECT_EQ(small[8], 0x55);
}

TEST_F(CaptureWindowTest, StatusReportsFrameSizePreviewAndNoOverlay)
{
    ASSERT_NE(connect(0), 0);
    StatusRecord record = status();
    EXPECT_EQ(record.uiImageWidth, 320u);
    EXPECT_EQ(record.uiImageHeight, 240u);
    EXPECT_EQ(record.fLiveWindow, 0);
    EXPECT_EQ(record.fOverlayWindow, 0);

    send(msg::SetPreview, 1);
    // Asking for an overlay must leave the preview on and show no overlay in the status.
    send(msg::SetOverlay, 1);
    record = status();
    EXPECT_EQ(record.fLiveWindow, 1);
    EXPECT_EQ(record.fOverlayWindow, 0); // no driver here has an overlay

    send(msg::SetPreview, 0);
    EXPECT_EQ(status().fLiveWindow, 0);
}

TEST_F(CaptureWindowTest, PreviewPaintsTheFrameAndCallsTheFrameCallback)
{
    ASSERT_NE(connect(0), 0);
    EXPECT_TRUE(allBlack(captureWidget()->grab().toImage()));
    ASSERT_NE(send(msg::SetPreview, 1), 0);
    // No time is advanced in between: turning the preview on is enough to bring the first picture.
    EXPECT_FALSE(allBlack(captureWidget()->grab().toImage()));
    ASSERT_FALSE(frames.empty());
    // 320 x 240 pixels of 3 bytes, 230400 in all: the callback is given the whole uncompressed
    // picture.
    EXPECT_EQ(frames.back().bytes, 320u * 240 * 3);
    EXPECT_NE(frames.back().flags & VHDR_DONE, 0u);
}

TEST_F(CaptureWindowTest, PreviewThatNobodySeesAsksForNoFrameAndConvertsNothing)
{
    SimulatedClock clock(Noon);
    ASSERT_NE(connect(0), 0);
    send(msg::SetCallbackFrame, 0, 0); // nobody takes the frames either
    send(msg::SetPreviewRate, 5);
    // Taken before the preview is turned on, so that a frame fetched by SetPreview itself would be
    // noticed too.
    const int before = camera->framesMade;
    ASSERT_NE(send(msg::SetPreview, 1), 0);
    // The offscreen platform puts the window on no screen.
    auto* preview = static_cast<PreviewWidget*>(captureWidget());
    // The rest of the test depends on this. On a platform that did show the widget, frames would
    // rightly be asked for.
    ASSERT_FALSE(preview->showing());
    clock.advance(60ms); // twelve ticks
    EXPECT_EQ(camera->framesMade, before);
    EXPECT_EQ(preview->conversions(), 0);

    // A frame given to it is converted once, when it is painted, however often it is painted.
    ASSERT_NE(send(msg::GrabFrame), 0);
    // Handing over the frame only stores it. The work of converting waits until something paints.
    EXPECT_EQ(preview->conversions(), 0);
    EXPECT_FALSE(allBlack(preview->grab().toImage()));
    (void)preview->grab();
    // Two grabs paint twice, but the second uses the picture converted for the first.
    EXPECT_EQ(preview->conversions(), 1);
}

TEST_F(CaptureWindowTest, AFrameCallbackSetBringsBackAPreviewNobodySawAtOnce)
{
    SimulatedClock clock(Noon);
    ASSERT_NE(connect(0), 0);
    send(msg::SetCallbackFrame, 0, 0);
    send(msg::SetPreviewRate, 5);
    ASSERT_NE(send(msg::SetPreview, 1), 0);
    clock.advance(60ms);
    // Counted after the 60 ms without a viewer, so whatever was fetched in that time doesn't
    // matter.
    const int before = camera->framesMade;
    // Somebody takes the frames again: the next one comes at the preview rate, not a second on.
    takeFrames(true);
    clock.advance(5ms);
    EXPECT_EQ(camera->framesMade, before + 1);
    clock.advance(10ms);
    // Frames come 5, 10 and 15 ms after the callback was set: one in the first step and two in
    // this one.
    EXPECT_EQ(camera->framesMade, before + 3);
}

TEST_F(CaptureWindowTest, PreviewConvertsOnlyThePartTheWindowShows)
{
    camera->current = {FakeFrameDriver::Bgr24, 640, 480, "", {}};
    ASSERT_NE(connect(0), 0);
    // Makes the window as large as the frame. Then the 200 x 100 corner really is a part of what
    // the window can show.
    MoveWindow(window, 0, 0, 640, 480, TRUE);
    ASSERT_NE(send(msg::GrabFrame), 0);
    auto* preview = static_cast<PreviewWidget*>(captureWidget());
    const QImage part = preview->grab(QRect(0, 0, 200, 100)).toImage();
    EXPECT_FALSE(allBlack(part));
    EXPECT_EQ(preview->conversions(), 1);
    // The whole window asks for more of the frame.
    const QImage whole = preview->grab().toImage();
    // The first conversion covered too little for the whole window, so a second is needed.
    // Painting from the small part alone would leave the rest empty.
    EXPECT_EQ(preview->conversions(), 2);
    // The corner must look the same whether it was converted alone or with the rest, down to the
    // pixel.
    EXPECT_EQ(whole.copy(0, 0, 200, 100), part);
}

TEST_F(CaptureWindowTest, PreviewFollowsThePreviewRate)
{
    SimulatedClock clock(Noon);
    ASSERT_NE(connect(0), 0);
    send(msg::SetPreviewRate, 5);
    send(msg::SetPreview, 1);
    // Counted after SetPreview, which may fetch a picture of its own. From here on only the ticks
    // add frames.
    const int before = camera->framesMade;
    // At 5 ms per frame nothing is due after 4 ms. The fifth brings one frame, and the 10 ms after
    // that bring two more.
    clock.advance(4ms);
    EXPECT_EQ(camera->framesMade, before);
    clock.advance(1ms);
    EXPECT_EQ(camera->framesMade, before + 1);
    clock.advance(10ms);
    EXPECT_EQ(camera->framesMade, before + 3);

    // A new rate counts from when it is set.
    send(msg::SetPreviewRate, 20);
    // The last frame came at the moment the rate was set, so the next is due 20 ms on: none after
    // 19 ms, one after the twentieth.
    clock.advance(19ms);
    EXPECT_EQ(camera->framesMade, before + 3);
    clock.advance(1ms);
    EXPECT_EQ(camera->framesMade, before + 4);

    send(msg::SetPreview, 0);
    const int stopped = camera->framesMade;
    clock.advance(1s);
    // A whole second would be 50 frames at the 20 ms rate. None may come once the preview is off.
    EXPECT_EQ(camera->framesMade, stopped);
}

TEST_F(CaptureWindowTest, DriverThatAnnouncesFramesIsAskedOnlyWhenOneArrived)
{
    SimulatedClock clock(Noon);
    ASSERT_NE(connect(0), 0);
    // Announcing once before the preview starts marks this camera as a driver that tells when it
    // has a frame.
    camera->announceFrame();
    send(msg::SetPreviewRate, 5);
    send(msg::SetPreview, 1);
    const int before = camera->framesMade;
    // Twelve ticks pass with nothing announced, and the driver isn't asked for the same picture
    // again.
    clock.advance(60ms);
    EXPECT_EQ(camera->framesMade, before);
    camera->announceFrame();
    clock.advance(5ms);
    EXPECT_EQ(camera->framesMade, before + 1);
    clock.advance(60ms);
    // One announcement is good for one fetch. The twelve ticks after it find nothing new.
    EXPECT_EQ(camera->framesMade, before + 1);
}

TEST_F(CaptureWindowTest, PreviewShowsEachPixelFormat)
{
    for (const std::uint32_t fourcc :
         {FakeFrameDriver::Bgr24, FakeFrameDriver::Yuyv, FakeFrameDriver::Mjpg}) {
        SCOPED_TRACE(fourcc);
        camera->current = {fourcc, 160, 120, "", {}};
        ASSERT_NE(connect(0), 0);
        ASSERT_NE(send(msg::GrabFrame), 0) << lastError();
        const QImage picture = captureWidget()->grab(QRect(0, 0, 160, 120)).toImage();
        EXPECT_FALSE(allBlack(picture));
        // Frees the camera so that the next round connects anew with its own format.
        send(msg::DriverDisconnect);
    }
}

TEST_F(CaptureWindowTest, PictureIsAtFrameSizeUnlessScaled)
{
    ASSERT_NE(connect(0), 0);
    camera->current = {FakeFrameDriver::Bgr24, 160, 120, "", {}};
    MoveWindow(window, 0, 0, 320, 240, TRUE);
    ASSERT_NE(send(msg::GrabFrame), 0);
    QImage shown = captureWidget()->grab().toImage();
    EXPECT_FALSE(allBlack(shown.copy(0, 0, 160, 120)));
    // The 160 x 120 frame sits in the top left corner of the 320 x 240 window, so the quarter from
    // (160, 120) on stays black until scaling stretches the picture over it.
    EXPECT_TRUE(allBlack(shown.copy(160, 120, 160, 120)));

    send(msg::SetScale, 1);
    // No new frame is grabbed after SetScale: the picture already held is painted again at the
    // window's size.
    shown = captureWidget()->grab().toImage();
    EXPECT_FALSE(allBlack(shown.copy(160, 120, 160, 120)));
    EXPECT_EQ(status().fScale, 1);
}

TEST_F(CaptureWindowTest, GrabFrameFailsWithTheReasonWhenTheDeviceIsGone)
{
    ASSERT_NE(connect(0), 0);
    camera->frameError = "No such device";
    EXPECT_EQ(send(msg::GrabFrame), 0);
    EXPECT_THAT(lastError(), HasSubstr("No such device"));
}

TEST_F(CaptureWindowTest, DriverLossAndReturnReachTheCallbacks)
{
    ASSERT_NE(connect(0), 0);
    camera->lose("Cannot read /dev/video0: No such device");
    EXPECT_THAT(lastError(), HasSubstr("No such device"));
    camera->comeBack();
    ASSERT_FALSE(statuses.empty());
    // The loss arrives through the error callback and the return through the status callback, so a
    // program listening to only one of them hears half.
    EXPECT_THAT(statuses.back().text, HasSubstr("is back"));
}

TEST_F(CaptureWindowTest, RemovedCallbacksAreNotCalled)
{
    send(msg::SetCallbackError, 0, 0);
    // The connect still fails with 0. Only the report of the reason has nobody to go to.
    EXPECT_EQ(connect(7), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CaptureWindowTest, ServiceReportsReachTheWindowsCallbacks)
{
    reportStatus(window, 12, "status text");
    reportError(window, 34, "error text");
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].id, 12);
    EXPECT_EQ(statuses[0].text, "status text");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "error text");
}

TEST_F(CaptureWindowTest, ObserverSeesEveryMessageWithItsResult)
{
    // Drops what the creation of the window has already sent, so that the indices below start at
    // the first message of this test.
    messages.clear();
    connect(0);
    send(msg::GetUserData);
    connect(9);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].message, msg::DriverConnect);
    EXPECT_EQ(messages[0].result, TRUE);
    EXPECT_EQ(messages[1].message, msg::GetUserData);
    // The observer sees failed messages too, with the result the caller gets: there is no driver
    // 9.
    EXPECT_EQ(messages[2].result, FALSE);
}

TEST_F(CaptureWindowTest, SequenceSetupIsKeptAsSet)
{
    CaptureParmsRecord parms = sequenceSetup();
    // The value before anything is set: 66667 us per frame is about 15 frames a second.
    EXPECT_EQ(parms.dwRequestMicroSecPerFrame, 66667u);
    unsigned char pattern[sizeof parms];
    // Neighbouring bytes all differ, and the values repeat only after 256 bytes, so a field that
    // was lost, moved or corrected on the way would show in the comparison.
    for (std::size_t i = 0; i < sizeof pattern; ++i)
        pattern[i] = static_cast<unsigned char>(i * 7 + 1);
    send(msg::SetSequenceSetup, sizeof pattern, reinterpret_cast<LPARAM>(pattern));
    parms = sequenceSetup();
    EXPECT_EQ(std::memcmp(&parms, pattern, sizeof pattern), 0);
}

// A procedure put in front of the window's with SetWindowLongPtrA(GWL_WNDPROC), as TVideoCap
// puts its own: its answer is the result, and the window does nothing else with the message.
struct Subclass
{
    // Static because a window procedure is a plain function and has no object to keep its state
    // in. Only one window can therefore be subclassed at a time.
    static inline WNDPROC previous = nullptr;
    static inline std::map<UINT, LRESULT> answers;
    static inline std::vector<UINT> offered;

    static LRESULT proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        offered.push_back(message);
        // A message with a prepared answer stops here and never reaches the window. Everything
        // else goes on to the procedure that was there before.
        if (const auto it = answers.find(message); it != answers.end())
            return it->second;
        return CallWindowProcA(previous, window, message, wParam, lParam);
    }

    explicit Subclass(HWND window, std::map<UINT, LRESULT> given)
    {
        // Set before the procedure is installed, so that the first message it receives already
        // finds its answers.
        answers = std::move(given);
        offered.clear();
        previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass::proc)));
    }
};

TEST_F(CaptureWindowTest, AProcedurePutInFrontAnswersFirstAndItsAnswerIsTheResult)
{
    const Subclass subclass(window, {{msg::GrabFrame, 0}, {msg::SetPreview, 42}});
    ASSERT_NE(connect(0), 0); // left to the window
    EXPECT_TRUE(camera->connected());
    // A grab answered in front must not reach the driver, so this count has to stay the same.
    const int made = camera->framesMade;
    EXPECT_EQ(send(msg::SetPreview, 1), 42);
    EXPECT_EQ(status().fLiveWindow, 0); // the window did nothing else
    EXPECT_EQ(send(msg::GrabFrame), 0);
    EXPECT_EQ(camera->framesMade, made);
    EXPECT_EQ(status().uiImageWidth, 320u);
    // Messages left to the window pass through the procedure in front as well. GetStatus is one
    // that it has no answer for.
    EXPECT_THAT(Subclass::offered, testing::Contains(msg::GetStatus));
    // Subclass has no destructor that does this: the test itself puts the window's own procedure
    // back.
    SetWindowLongPtrA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass::previous));
}

TEST_F(CaptureWindowTest, ConnectAnsweredZeroInFrontIsNotConnected)
{
    const Subclass subclass(window, {{msg::DriverConnect, 0}});
    // The answer 0 looks like a refused connect to the caller, and the window behind must not have
    // connected after all.
    EXPECT_EQ(connect(0), 0);
    EXPECT_FALSE(camera->connected());
    SetWindowLongPtrA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass::previous));
    StatusRecord record{};
    EXPECT_EQ(send(msg::GetStatus, sizeof record, reinterpret_cast<LPARAM>(&record)), 0);
}

TEST_F(CaptureWindowTest, CaptureFileNameOf260BytesIsRefused)
{
    // 5 + 254 = 259 bytes are accepted and 5 + 255 = 260 are refused. A null name is refused like
    // one that is too long.
    EXPECT_NE(sendText(msg::FileSetCaptureFile, "/tmp/" + std::string(254, 'a')), 0);
    EXPECT_EQ(sendText(msg::FileSetCaptureFile, "/tmp/" + std::string(255, 'a')), 0);
    EXPECT_EQ(send(msg::FileSetCaptureFile, 0, 0), 0);
}

TEST_F(CaptureWindowTest, FileAllocateReservesAndRefusesWhatTheDiskCannotHold)
{
    const std::string path = places.root() / "buffer.tmp";
    ASSERT_NE(sendText(msg::FileSetCaptureFile, path), 0);
    EXPECT_NE(send(msg::FileAllocate, 0, 1 << 20), 0) << lastError();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0); // reserved, not written
}

TEST_F(CaptureWindowTest, FileAllocateFailuresGiveZeroAndTheReason)
{
    struct Case
    {
        std::string name;
        LPARAM bytes;
        std::string reason;
    };
    const std::string root = places.root().path();
    // As with stat, the struct keyword is needed because the function statvfs has the same name as
    // the type.
    struct statvfs disk
    {
    };
    ASSERT_EQ(::statvfs(root.c_str(), &disk), 0);
    // The free space for ordinary users plus 1 GiB. The margin keeps the request too large even if
    // other programs free some space during the test.
    const auto moreThanFree = static_cast<LPARAM>(disk.f_bavail * disk.f_frsize + (1LL << 30));
    const std::vector<Case> cases = {
        {root + "/missing/buffer.tmp", 1024, "No such file or directory"},
        {root + "/full.tmp", moreThanFree, "No space left on device"},
        {root + "/negative.tmp", -5, "-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Naming the file succeeds in each case, even in a folder that doesn't exist. The path is
        // tried only when space is allocated.
        ASSERT_NE(sendText(msg::FileSetCaptureFile, c.name), 0);
        EXPECT_EQ(send(msg::FileAllocate, 0, c.bytes), 0);
        EXPECT_THAT(lastError(), HasSubstr(c.reason));
    }
}

TEST_F(CaptureWindowTest, FileAllocateAfterARefusedNameFails)
{
    // 305 bytes. The refusal has to be remembered: the allocation then fails with the reason
    // instead of going to some other file.
    sendText(msg::FileSetCaptureFile, "/tmp/" + std::string(300, 'b'));
    EXPECT_EQ(send(msg::FileAllocate, 0, 1024), 0);
    EXPECT_THAT(lastError(), HasSubstr("too long"));
}

} // namespace
} // namespace avicap

namespace avicap {
namespace {

// A network camera knows its size only from its first picture: the window the program sized to
// the frame (0 x 0 then) takes the picture's size, so that the preview can be seen; a window
// the program scaled to its own size keeps it.
TEST_F(CaptureWindowTest, AWindowAtTheFrameSizeFollowsASizeLearntLater)
{
    // Set before the connect, so that the window first learns a frame of 0 x 0, like that of a
    // camera that has sent nothing yet.
    camera->current.width = 0;
    camera->current.height = 0;
    ASSERT_NE(connect(0), 0);
    MoveWindow(window, 0, 0, 0, 0, TRUE); // as the program fits it to the status' 0 x 0
    camera->current.width = 640;
    camera->current.height = 480;
    // No grab and no preview is asked for: the arrival of a frame is enough for the window to take
    // its size.
    camera->announceFrame();
    EXPECT_EQ(captureWidget()->size(), QSize(640, 480));

    // 200 x 150 no longer matches the frame's 640 x 480, so the later change to 320 x 240 must
    // leave the window as the program set it.
    MoveWindow(window, 0, 0, 200, 150, TRUE); // scaled by the program
    camera->current.width = 320;
    camera->current.height = 240;
    camera->announceFrame();
    EXPECT_EQ(captureWidget()->size(), QSize(200, 150));
}

} // namespace
} // namespace avicap
