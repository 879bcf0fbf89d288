// SPDX-License-Identifier: GPL-2.0-or-later
// Driver list, driver choice, opening and closing, callbacks and cached capabilities.
#include "VideoCapFixture.h"

#include "platform/win/Window.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

// Index 2 is left free, which tells the two ways of searching apart: the list ends at the gap,
// while a choice by name or index reaches driver 3 behind it.
class DriverChoice : public VideoCapTest
{
protected:
    void SetUp() override
    {
        VideoCapTest::SetUp();
        installDrivers({{0, "Zero"}, {1, "One"}, {3, "Three"}});
    }
};

// Each entry is the name, a space and the version. The fixture builds the version from the index,
// so driver 1 reads "One 1.1". Driver 3 is installed but not listed.
TEST_F(DriverChoice, ListStopsAtTheFirstGap)
{
    const auto list = ListCaptureDrivers();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Strings(0), "Zero 1.0");
    EXPECT_EQ(list->Strings(1), "One 1.1");
}

TEST_F(DriverChoice, ListIsEmptyWithoutDrivers)
{
    installDrivers({});
    EXPECT_EQ(ListCaptureDrivers()->Count(), 0);
}

// Fills indexes 0 to 9 without a gap, so the only thing that can end the list is its upper limit.
// The last entry shows that index 9 is still included.
TEST_F(DriverChoice, ListHoldsAtMostTenDrivers)
{
    installDrivers({{0, "a"},
                    {1, "b"},
                    {2, "c"},
                    {3, "d"},
                    {4, "e"},
                    {5, "f"},
                    {6, "g"},
                    {7, "h"},
                    {8, "i"},
                    {9, "j"}});
    const auto list = ListCaptureDrivers();
    ASSERT_EQ(list->Count(), 10);
    EXPECT_EQ(list->Strings(9), "j 1.9");
}

// The index found for the name has to arrive at the driver too: it travels as the wParam of the
// connect message.
TEST_F(DriverChoice, NameBeyondAGapSelectsItsIndex)
{
    cap->SetDriverName("Three");
    EXPECT_EQ(cap->DriverIndex(), 3);
    EXPECT_EQ(cap->DriverName(), "Three");
    cap->SetDriverOpen(true);
    ASSERT_EQ(driver(3).count(WM_CAP_DRIVER_CONNECT), 1);
    EXPECT_EQ(driver(3).messagesOf(WM_CAP_DRIVER_CONNECT)[0].wParam, 3u);
}

// Index 1 is chosen first so that the failed search has something to clear. Otherwise an unchanged
// control could not be told from one reset to -1.
TEST_F(DriverChoice, NameComparisonIsExact)
{
    cap->SetDriverIndex(1);
    cap->SetDriverName("three");
    EXPECT_EQ(cap->DriverIndex(), -1);
    EXPECT_EQ(cap->DriverName(), "");
}

// The name stored here is the bare "Three", not the "Three 1.3" form that the driver list uses for
// its entries.
TEST_F(DriverChoice, IndexTakesTheDriversNameWithoutVersion)
{
    cap->SetDriverIndex(3);
    EXPECT_EQ(cap->DriverName(), "Three");
}

TEST_F(DriverChoice, IndexWithoutDriverBecomesNoneAndOpeningFails)
{
    // A valid choice comes first, so that the empty name afterwards proves the reset by index 12.
    cap->SetDriverIndex(1);
    cap->SetDriverIndex(12);
    EXPECT_EQ(cap->DriverIndex(), -1);
    EXPECT_EQ(cap->DriverName(), "");
    countStatus();
    EXPECT_THAT([&] { cap->SetDriverOpen(true); },
                ThrowsMessage<ENotConnectException>(
                    StrEq("Can not connect capture driver with capture window")));
    EXPECT_FALSE(cap->DriverOpen());
    // A failed opening still fires OnStatus twice, as a successful one does.
    EXPECT_EQ(statusCount, 2);
    EXPECT_EQ(countOf(WM_CAP_DRIVER_CONNECT), 0) << "index -1 is never sent";
    EXPECT_FALSE(IsWindow(captureWindow())) << "the capture window is destroyed again";
}

// 65537 is 0x10001, whose low 16 bits are 1. If the index were narrowed before the check, driver 1
// would be selected without any error.
TEST_F(DriverChoice, IndexesPast16BitsFindNoDriver)
{
    cap->SetDriverIndex(65536 + 1); // would name driver 1 if cut to 16 bits
    EXPECT_EQ(cap->DriverIndex(), -1);
    EXPECT_EQ(cap->DriverName(), "");
}

// Only an index of 0 or more is looked up and -1 means none. Another negative value is kept as
// given, with the old name still beside it, and the mistake shows when the driver is opened.
TEST_F(DriverChoice, OtherNegativeIndexIsStoredAndKeepsTheName)
{
    cap->SetDriverIndex(1);
    cap->SetDriverIndex(-5);
    EXPECT_EQ(cap->DriverIndex(), -5);
    EXPECT_EQ(cap->DriverName(), "One");
    EXPECT_THROW(cap->SetDriverOpen(true), ENotConnectException);
}

// Setting the current index again must not disturb a running window. Setting another one closes
// it, and the disconnect goes to the old driver, since the window was still connected to that one.
TEST_F(DriverChoice, SameIndexKeepsTheWindowOpenAnotherClosesIt)
{
    cap->SetDriverOpen(true);
    cap->SetDriverIndex(0);
    EXPECT_TRUE(cap->DriverOpen());
    cap->SetDriverIndex(1);
    EXPECT_FALSE(cap->DriverOpen());
    EXPECT_EQ(driver(0).count(WM_CAP_DRIVER_DISCONNECT), 1);
    EXPECT_EQ(driver(1).count(WM_CAP_DRIVER_CONNECT), 0) << "the caller opens it again";
}

// The index starts at 0 without having been set, and the name is read only when an index is set.
// So a new control can open driver 0 while DriverName is still empty.
TEST_F(VideoCapTest, NewControlOpensDriverZero)
{
    EXPECT_EQ(cap->DriverIndex(), 0);
    EXPECT_EQ(cap->DriverName(), "");
    cap->SetDriverOpen(true);
    EXPECT_TRUE(cap->DriverOpen());
    ASSERT_EQ(driver().count(WM_CAP_DRIVER_CONNECT), 1);
    EXPECT_EQ(driver().messagesOf(WM_CAP_DRIVER_CONNECT)[0].wParam, 0u);
    EXPECT_EQ(cap->DriverName(), "") << "opening reads no description";
}

TEST_F(VideoCapTest, ConstructedWithTheDesignDefaults)
{
    EXPECT_EQ(cap->Width(), 100);
    EXPECT_EQ(cap->Height(), 100);
    EXPECT_EQ(cap->Color(), vcl::clBlack);
    EXPECT_FALSE(cap->DriverOpen());
    EXPECT_FALSE(cap->PreviewScaleToWindow());
    EXPECT_FALSE(cap->PreviewScaleProportional());
    EXPECT_EQ(cap->PreviewRate(), 30);
    // The rate and the frame time describe the same default: 1,000,000 / 66,667 is about 14.9999,
    // which FrameRate reports as 15.
    EXPECT_EQ(cap->MicroSecPerFrame(), 66667u);
    EXPECT_EQ(cap->FrameRate(), 15);
    EXPECT_EQ(cap->VideoFileName(), "Video.avi");
    EXPECT_EQ(cap->SingleImageFile(), "Capture.bmp");
    EXPECT_EQ(cap->BufferFileSize(), 0);
    EXPECT_FALSE(cap->CapAudio());
    EXPECT_EQ(cap->CapTimeLimit(), 0);
    EXPECT_EQ(cap->CapIndexSize(), 0u);
    EXPECT_TRUE(cap->CapToFile());
    ASSERT_NE(cap->CapAudioFormat(), nullptr);
    EXPECT_EQ(cap->CapAudioFormat()->Channels(), TChannel::Mono);
    EXPECT_EQ(cap->CapAudioFormat()->Frequency(), TFrequency::f8000Hz);
    EXPECT_EQ(cap->CapAudioFormat()->Resolution(), TResolution::r8Bit);
}

// The user data must come first because the callbacks find their control through it. The callbacks
// precede the connect, so reports made while connecting can already reach the handlers. Scale,
// preview rate and the status request need a connected driver and follow it.
TEST_F(VideoCapTest, OpeningSendsItsStepsInOrder)
{
    cap->SetOnStatusCallback([](vcl::TObject*, int, const std::string&) {});
    cap->SetOnFrameCallback([](vcl::TObject*, PVIDEOHDR) {});
    cap->SetOnError([](vcl::TObject*, int, const std::string&) {});
    cap->SetOnVideoStream([](vcl::TObject*, PVIDEOHDR) {});
    cap->SetOnAudioStream([](vcl::TObject*, PWaveHdr) {});
    countStatus();
    cap->SetDriverOpen(true);
    EXPECT_THAT(messageIds(),
                ElementsAre(WM_CAP_SET_USER_DATA, WM_CAP_SET_CALLBACK_STATUSA,
                            WM_CAP_SET_CALLBACK_FRAME, WM_CAP_SET_CALLBACK_ERRORA,
                            WM_CAP_SET_CALLBACK_VIDEOSTREAM, WM_CAP_SET_CALLBACK_WAVESTREAM,
                            WM_CAP_DRIVER_CONNECT, WM_CAP_SET_SCALE, WM_CAP_SET_PREVIEWRATE,
                            WM_CAP_GET_STATUS));
    EXPECT_EQ(logOf(WM_CAP_SET_USER_DATA)[0].lParam, reinterpret_cast<LPARAM>(cap.get()));
    EXPECT_EQ(logOf(WM_CAP_SET_SCALE)[0].wParam, 0u);
    // The message takes milliseconds per frame and not a rate: the default of 30 frames a second
    // becomes 1000 / 30 = 33.
    EXPECT_EQ(logOf(WM_CAP_SET_PREVIEWRATE)[0].wParam, 33u);
    EXPECT_EQ(logOf(WM_CAP_GET_STATUS)[0].wParam, sizeof(CAPSTATUS));
    EXPECT_EQ(statusCount, 2);
    EXPECT_EQ(GetParent(captureWindow()), cap->Handle());
    // The scripted driver's own default width, known to the control only through the status record
    // fetched as the last step of opening.
    EXPECT_EQ(cap->FrameWidth(), 320);
    EXPECT_FALSE(cap->VideoPreview()) << "opening switches no preview on";
}

TEST_F(VideoCapTest, OpeningInstallsOnlyAssignedCallbacks)
{
    cap->SetOnError([](vcl::TObject*, int, const std::string&) {});
    cap->SetDriverOpen(true);
    EXPECT_EQ(countOf(WM_CAP_SET_CALLBACK_ERRORA), 1);
    // Counts cannot be negative, so a sum of zero means that none of the four was installed.
    EXPECT_EQ(countOf(WM_CAP_SET_CALLBACK_STATUSA) + countOf(WM_CAP_SET_CALLBACK_FRAME) +
                  countOf(WM_CAP_SET_CALLBACK_VIDEOSTREAM) +
                  countOf(WM_CAP_SET_CALLBACK_WAVESTREAM),
              0);
}

// Here the window exists and the driver itself refuses, so the window has to be taken down again.
// The index stays at 0, unlike an index without a driver, and a later attempt can use the same
// choice.
TEST_F(VideoCapTest, RefusedConnectClosesAgain)
{
    driver().failConnect();
    countStatus();
    EXPECT_THROW(cap->SetDriverOpen(true), ENotConnectException);
    EXPECT_FALSE(cap->DriverOpen());
    EXPECT_EQ(statusCount, 2);
    EXPECT_EQ(cap->DriverIndex(), 0);
    EXPECT_FALSE(IsWindow(captureWindow()));
    EXPECT_EQ(cap->FrameWidth(), 0) << "no status was fetched";
}

// The failure comes one step earlier than a refused connect: without a capture window there is
// nothing to send to, so even the user data message is missing from the log. Both OnStatus events
// still fire.
TEST_F(VideoCapTest, NoCaptureWindowWithoutAParentWindow)
{
    DestroyWindow(cap->Handle()); // gone behind the control's back: no parent to create in
    countStatus();
    EXPECT_THAT([&] { cap->SetDriverOpen(true); },
                ThrowsMessage<ENoCapWindowException>(StrEq("Can not create capture window")));
    EXPECT_FALSE(cap->DriverOpen());
    EXPECT_EQ(statusCount, 2);
    EXPECT_EQ(cap->DriverIndex(), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(VideoCapTest, ClosingDisconnectsAndDestroysTheWindow)
{
    cap->SetDriverOpen(true);
    const HWND window = captureWindow();
    // Drops the opening's messages, so that what follows in the log belongs to the closing alone.
    log.clear();
    cap->SetDriverOpen(false);
    EXPECT_THAT(messageIds(), ElementsAre(WM_CAP_DRIVER_DISCONNECT));
    EXPECT_FALSE(cap->DriverOpen());
    EXPECT_FALSE(IsWindow(window));
    cap->SetDriverOpen(false);
    EXPECT_EQ(log.size(), 1u) << "closing a closed control sends nothing";
}

// The control is destroyed in the test body and not left to TearDown, so the result can be
// checked. The driver's count outlives it because the fixture holds the scripted driver too.
TEST_F(VideoCapTest, DestroyingAnOpenControlClosesIt)
{
    cap->SetDriverOpen(true);
    const HWND window = captureWindow();
    cap.reset();
    EXPECT_EQ(driver().count(WM_CAP_DRIVER_DISCONNECT), 1);
    EXPECT_FALSE(IsWindow(window));
}

// The five handlers: each installs its callback at once while open and removes it when cleared.
struct CallbackCase
{
    const char* name;
    UINT message;
    // Plain function pointers are enough, since the lambdas in the table capture nothing and are
    // given the control as an argument.
    void (*assign)(TVideoCap&);
    void (*clear)(TVideoCap&);
};

const CallbackCase callbackCases[] = {
    {"status", WM_CAP_SET_CALLBACK_STATUSA,
     [](TVideoCap& c) { c.SetOnStatusCallback([](vcl::TObject*, int, const std::string&) {}); },
     [](TVideoCap& c) { c.SetOnStatusCallback(nullptr); }},
    {"error", WM_CAP_SET_CALLBACK_ERRORA,
     [](TVideoCap& c) { c.SetOnError([](vcl::TObject*, int, const std::string&) {}); },
     [](TVideoCap& c) { c.SetOnError(nullptr); }},
    {"frame", WM_CAP_SET_CALLBACK_FRAME,
     [](TVideoCap& c) { c.SetOnFrameCallback([](vcl::TObject*, PVIDEOHDR) {}); },
     [](TVideoCap& c) { c.SetOnFrameCallback(nullptr); }},
    {"video", WM_CAP_SET_CALLBACK_VIDEOSTREAM,
     [](TVideoCap& c) { c.SetOnVideoStream([](vcl::TObject*, PVIDEOHDR) {}); },
     [](TVideoCap& c) { c.SetOnVideoStream(nullptr); }},
    {"wave", WM_CAP_SET_CALLBACK_WAVESTREAM,
     [](TVideoCap& c) { c.SetOnAudioStream([](vcl::TObject*, PWaveHdr) {}); },
     [](TVideoCap& c) { c.SetOnAudioStream(nullptr); }},
};

// A non-zero lParam installs the callback and a zero one removes it. With the log cleared for each
// case, entry 0 is the installation and entry 1 the removal.
TEST_F(VideoCapTest, HandlersChangedWhileOpenInstallAndRemoveTheirCallbacks)
{
    cap->SetDriverOpen(true);
    for (const auto& c : callbackCases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.assign(*cap);
        ASSERT_EQ(countOf(c.message), 1);
        EXPECT_NE(logOf(c.message)[0].lParam, 0);
        c.clear(*cap);
        ASSERT_EQ(countOf(c.message), 2);
        EXPECT_EQ(logOf(c.message)[1].lParam, 0);
    }
}

// Without a window there is nowhere to send a callback. The handlers are only remembered, and the
// next opening installs those still assigned. Clearing one while closed is just as quiet.
TEST_F(VideoCapTest, HandlersChangedWhileClosedSendNothing)
{
    for (const auto& c : callbackCases)
        c.assign(*cap);
    cap->SetOnStatusCallback(nullptr);
    EXPECT_TRUE(log.empty());
}

// Goes the whole way from the capture service through the installed callback to the handler, with
// the id and text unchanged and the control as sender.
TEST_F(VideoCapTest, StatusAndErrorReportsReachTheHandlers)
{
    std::vector<std::string> seen;
    cap->SetOnStatusCallback([&](vcl::TObject* sender, int id, const std::string& text) {
        EXPECT_EQ(sender, cap.get());
        seen.push_back("status " + std::to_string(id) + " " + text);
    });
    cap->SetOnError([&](vcl::TObject* sender, int id, const std::string& text) {
        EXPECT_EQ(sender, cap.get());
        seen.push_back("error " + std::to_string(id) + " " + text);
    });
    cap->SetDriverOpen(true);
    seen.clear(); // whatever the service reported while opening
    avicap::reportStatus(captureWindow(), 7, "Capturing");
    avicap::reportError(captureWindow(), 9, "Disk full");
    EXPECT_THAT(seen, ElementsAre("status 7 Capturing", "error 9 Disk full"));
}

// Calls the installed functions directly with nothing but the window handle, so the only way to
// the right control is the pointer stored in the window's user data.
TEST_F(VideoCapTest, CallbacksFindTheControlThroughTheWindow)
{
    int frames = 0;
    int videos = 0;
    int waves = 0;
    // Starts as something other than the empty string, so the check below also proves that the
    // handler ran.
    std::string lastStatus = "unset";
    // The comparison adds 1 when the sender is this control and 0 otherwise, so a call with a
    // wrong sender leaves the count too low.
    cap->SetOnFrameCallback([&](vcl::TObject* s, PVIDEOHDR) { frames += s == cap.get(); });
    cap->SetOnVideoStream([&](vcl::TObject* s, PVIDEOHDR) { videos += s == cap.get(); });
    cap->SetOnAudioStream([&](vcl::TObject* s, PWaveHdr) { waves += s == cap.get(); });
    cap->SetOnStatusCallback([&](vcl::TObject*, int, const std::string& t) { lastStatus = t; });
    cap->SetDriverOpen(true);
    const HWND window = captureWindow();
    VIDEOHDR video{};
    WAVEHDR wave{};
    // The log keeps the callback address as the lParam of the message that installed it. Each has
    // to be cast back to the type it was registered with before it can be called.
    auto frame = reinterpret_cast<CAPVIDEOCALLBACK>(logOf(WM_CAP_SET_CALLBACK_FRAME)[0].lParam);
    auto stream =
        reinterpret_cast<CAPVIDEOCALLBACK>(logOf(WM_CAP_SET_CALLBACK_VIDEOSTREAM)[0].lParam);
    auto audio = reinterpret_cast<CAPWAVECALLBACK>(logOf(WM_CAP_SET_CALLBACK_WAVESTREAM)[0].lParam);
    auto status = reinterpret_cast<CAPSTATUSCALLBACK>(logOf(WM_CAP_SET_CALLBACK_STATUSA)[0].lParam);
    EXPECT_EQ(frame(window, &video), 1);
    EXPECT_EQ(stream(window, &video), 1);
    EXPECT_EQ(audio(window, &wave), 1);
    EXPECT_EQ(status(window, 1, nullptr), 1);
    EXPECT_EQ(lastStatus, "") << "a missing text is the empty string";
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(waves, 1);
}

// Capabilities belong to the chosen driver and not to the window. Three queries across two
// closings cost one request, and changing the index discards the answer.
TEST_F(VideoCapTest, CapabilitiesSurviveReopeningAndGoWithTheDriver)
{
    installDrivers({{0, "Zero"}, {1, "One"}});
    // Set before the first query, because a change after it would be hidden by the cached answer.
    driver(0).caps.fHasOverlay = TRUE;
    EXPECT_TRUE(cap->CanOverlay());
    EXPECT_FALSE(cap->DriverOpen()) << "opened for the query only";
    cap->SetDriverOpen(true);
    cap->SetDriverOpen(false);
    cap->SetDriverOpen(true);
    EXPECT_TRUE(cap->CanOverlay());
    EXPECT_FALSE(cap->HasFormatDialog());
    EXPECT_EQ(driver(0).count(WM_CAP_DRIVER_GET_CAPS), 1);

    cap->SetDriverIndex(1);
    EXPECT_EQ(cap->FrameWidth(), 0) << "the status record went with the driver";
    EXPECT_FALSE(cap->CanOverlay());
    // Driver 1 was asked itself, so the false above is its own answer and not a leftover default.
    EXPECT_EQ(driver(1).count(WM_CAP_DRIVER_GET_CAPS), 1);
}

TEST_F(VideoCapTest, CapabilityFlagsAnswerTheQueries)
{
    driver().caps.fHasDlgVideoFormat = TRUE;
    // The flag counts as set for any value but zero. A comparison with TRUE, which is 1, would
    // miss the 5.
    driver().caps.fHasDlgVideoSource = 5; // any non-zero value
    EXPECT_TRUE(cap->HasFormatDialog());
    EXPECT_TRUE(cap->HasSourceDialog());
    EXPECT_FALSE(cap->CanOverlay());
    ASSERT_EQ(driver().count(WM_CAP_DRIVER_GET_CAPS), 1);
    EXPECT_EQ(driver().messagesOf(WM_CAP_DRIVER_GET_CAPS)[0].wParam, sizeof(CAPDRIVERCAPS));
}

// An answer of 0 means the driver did not deliver its capabilities. The query gives false but must
// not cache that, or the overlay would stay hidden after the driver recovers. Two queries
// therefore make two requests.
TEST_F(VideoCapTest, RefusedCapabilitiesAreAskedForAgain)
{
    driver().caps.fHasOverlay = TRUE;
    driver().respond(WM_CAP_DRIVER_GET_CAPS, 0);
    EXPECT_FALSE(cap->CanOverlay());
    driver().respond(WM_CAP_DRIVER_GET_CAPS, 1);
    EXPECT_TRUE(cap->CanOverlay());
    EXPECT_EQ(driver().count(WM_CAP_DRIVER_GET_CAPS), 2);
}

// With index -1 the queries answer false without trying to open, so they do not throw as
// SetDriverOpen does for the same index.
TEST_F(VideoCapTest, NoDriverSelectedHasNoCapabilities)
{
    cap->SetDriverIndex(-1);
    EXPECT_FALSE(cap->CanOverlay());
    EXPECT_FALSE(cap->HasSourceDialog());
    EXPECT_TRUE(log.empty()) << "no window is created";
}

// A selected driver that cannot be opened is an error and not a plain "no": the exception of the
// temporary opening leaves the query.
TEST_F(VideoCapTest, CapabilityQueryPassesOpeningErrorsOn)
{
    driver().failConnect();
    EXPECT_THROW(cap->CanOverlay(), ENotConnectException);
}

} // namespace
