// SPDX-License-Identifier: GPL-2.0-or-later
// The control on the real test-pattern driver: an AVI that ffprobe reads back frame by frame.
#include "capture/Videocap.h"
#include "platform/avicap/drivers/DriverList.h"
#include "support/vcl/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The first line ffprobe prints, or "" when it cannot run.
std::string probeFrameCount(const std::string& file)
{
    // The path stands between single quotes for the shell, so it must not hold a single quote
    // itself. The redirection 2>&1 puts ffprobe's error text into the returned string, where a
    // failed comparison shows it.
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_read_frames -of csv=p=0 '" +
                                file + "' 2>&1";
    // pclose as the deleter ends the pipe on return, and unique_ptr skips it for a null pointer.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return "";
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe.get()) != nullptr)
        output += buffer;
    // The output "7\n" has to become "7", as the caller compares it with std::to_string(7).
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

TEST(VideoCapOnTestPattern, RecordsFramesThatFfprobeCounts)
{
    // The driver list is one instance for the whole process, so fakes that another test installed
    // must go first.
    avicap::DriverList::instance().restoreSystemDrivers();
    testing_support::TempFolder folder;
    TVideoCap cap(nullptr);
    cap.SetName("VideoCap1");
    cap.SetDriverName("Test Pattern");
    ASSERT_NE(cap.DriverIndex(), -1) << "the test pattern is always installed";

    cap.SetDriverOpen(true);
    cap.SetVideoOverlay(false);
    cap.SetVideoPreview(true);
    EXPECT_TRUE(cap.VideoPreview());
    EXPECT_GT(cap.FrameWidth(), 0);

    const std::string file = folder / "hour.avi";
    constexpr int frames = 7;
    cap.SetVideoFileName(file);
    cap.SetMicroSecPerFrame(500000);
    ASSERT_TRUE(cap.BeginFrameCapture());
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(cap.CaptureFrame()) << "frame " << i;
    // The capture is ended and the driver closed before ffprobe opens the file.
    ASSERT_TRUE(cap.EndFrameCapture());
    cap.SetDriverOpen(false);

    EXPECT_EQ(probeFrameCount(file), std::to_string(frames));
}

} // namespace
