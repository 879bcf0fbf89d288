// SPDX-License-Identifier: GPL-2.0-or-later
// What the capture service writes to the event log: a file opened new, resumed with its frames,
// what records into it, completed; a camera lost and back, each once.
#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/win/services/IoWorker.h"
#include "support/avicap/avi/SyncRecorder.h"
#include "support/avicap/drivers/FakeFrameDriver.h"
#include "support/avicap/window/CaptureRecordingFixture.h"
#include "support/vcl/EventLogCapture.h"

#include <gmock/gmock.h>

namespace avicap {
namespace {

using testing::ElementsAre;

class CaptureWindowEventLogTest : public CaptureRecordingFixture
{
protected:
    // The members below are initialised before this body runs, so both drivers and the log exist
    // by the time install() and createWindow() are called.
    CaptureWindowEventLogTest()
    {
        install({{0, pattern}, {1, camera}});
        createWindow();
    }

    std::shared_ptr<TestPatternDriver> pattern = std::make_shared<TestPatternDriver>();
    std::shared_ptr<FakeFrameDriver> camera = std::make_shared<FakeFrameDriver>();
    testing_support::EventLogCapture log;
};

TEST_F(CaptureWindowEventLogTest, OpenedResumedAndCompletedFilesAreLoggedWithTheirFrames)
{
    ASSERT_NE(connect(0), 0);
    const std::string path = file("20240305_07.AVI");
    ASSERT_NE(open(path), 0) << lastError();
    send(msg::SingleFrame);
    send(msg::SingleFrame);
    send(msg::SingleFrameClose);
    ASSERT_NE(open(path), 0) << lastError();
    send(msg::SingleFrame);
    send(msg::SingleFrameClose);
    // A camera is installed (driver 1): the test pattern chosen is no warning.
    const std::string source = "lapsecam.camera: Recording " + path +
                               " from capture driver 0 \"Test Pattern\" (1.0): 320x240 BGR3 "
                               "(BGR 24-bit), Motion JPEG quality 85";
    // ElementsAre compares the whole log in order, so a line added, missing or told twice fails
    // the test.
    EXPECT_THAT(log.lines(),
                ElementsAre("lapsecam.recording: Opened new file " + path, source,
                            "lapsecam.recording: Completed " + path + " with 2 frames",
                            "lapsecam.recording: Resumed " + path + " with 2 frames", source,
                            "lapsecam.recording: Completed " + path + " with 3 frames"));
}

TEST_F(CaptureWindowEventLogTest, AFileClosedWhileItIsTakenUpIsCalledCompleteOnce)
{
    ASSERT_NE(connect(0), 0);
    const std::string path = file("20240305_07.AVI");
    ASSERT_NE(open(path), 0) << lastError();
    send(msg::SingleFrame);
    send(msg::SingleFrameClose);
    {
        // The take-up's repair waits on the worker until the file is closed again.
        testing_support::WorkerGate gate;
        ASSERT_NE(open(path), 0) << lastError();
        // The second frame is taken and the file closed while the worker is still held, so the
        // close comes before the repair is done.
        send(msg::SingleFrame);
        send(msg::SingleFrameClose);
    }
    // The gate has gone with its scope, so the worker can run. Draining inside the scope would
    // wait for work that the gate holds back.
    win::IoWorker::instance().drain();
    // The search word lacks its first letter so that it matches both "Completed" and "complete",
    // whichever part of the service wrote the line.
    std::vector<std::string> completions;
    for (const std::string& line : log.lines())
        if (line.find("omplete") != std::string::npos)
            completions.push_back(line);
    // One completion for each close. If the worker called the file complete again after the
    // repair, a third line would stand here.
    EXPECT_THAT(completions,
                ElementsAre("lapsecam.recording: Completed " + path + " with 1 frames",
                            "lapsecam.recording: Completed " + path + " with 2 frames"));
}

TEST_F(CaptureWindowEventLogTest, ACameraLostAndBackIsLoggedOnceEach)
{
    ASSERT_NE(connect(1), 0);
    // The driver's text is expected unchanged after "lost: " in the log line.
    camera->lose("Cannot read /dev/video0: No such device");
    camera->comeBack();
    EXPECT_THAT(log.lines(),
                ElementsAre("lapsecam.camera: Camera \"Fake Camera\" lost: Cannot read "
                            "/dev/video0: No such device",
                            "lapsecam.camera: Camera \"Fake Camera\" is back"));
}

} // namespace
} // namespace avicap
