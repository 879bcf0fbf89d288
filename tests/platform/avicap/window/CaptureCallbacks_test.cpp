// SPDX-License-Identifier: GPL-2.0-or-later
// The video headers the program's frame callbacks get: a copy of the picture they may write
// into, and the time since the driver was connected.

#include "platform/avicap/window/CaptureCallbacks.h"

#include "support/vcl/SimulatedClock.h"

#include <gmock/gmock.h>

#include <optional>

namespace avicap {
namespace {

using namespace std::chrono_literals;

struct Seen
{
    HWND window = nullptr;
    std::vector<BYTE> data;
    DWORD bufferLength = 0;
    DWORD bytesUsed = 0;
    DWORD timeCaptured = 0;
    DWORD flags = 0;
};

std::vector<Seen> seen;

LRESULT onFrame(HWND window, VideoHeaderRecord* header)
{
    seen.push_back({window,
                    {header->lpData, header->lpData + header->dwBytesUsed},
                    header->dwBufferLength,
                    header->dwBytesUsed,
                    header->dwTimeCaptured,
                    header->dwFlags});
    // The buffer is the callback's to write into.
    std::fill(header->lpData, header->lpData + header->dwBufferLength, BYTE{0xEE});
    return TRUE;
}

const HWND Window = reinterpret_cast<HWND>(0x1234);

class CaptureCallbacksTest : public testing::Test
{
protected:
    CaptureCallbacksTest()
    {
        seen.clear();
        EXPECT_TRUE(callbacks.set(msg::SetCallbackFrame, reinterpret_cast<LPARAM>(&onFrame)));
    }

    testing_support::SimulatedClock clock{"2024-03-05 12:00:00"};
    const win::Clock::time_point connectedAt = win::Clock::now();
    CaptureCallbacks callbacks;
};

TEST_F(CaptureCallbacksTest, TheHeaderHoldsACopyOfThePictureThatTheCallbackMayWriteInto)
{
    Frame frame;
    frame.data = {1, 2, 3, 4, 5};
    frame.captured = connectedAt;
    callbacks.frame(Window, frame, connectedAt);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].window, Window);
    EXPECT_EQ(seen[0].data, frame.data);
    EXPECT_EQ(seen[0].bufferLength, 5u);
    EXPECT_EQ(seen[0].bytesUsed, 5u);
    EXPECT_EQ(seen[0].flags, VHDR_DONE | VHDR_KEYFRAME);
    EXPECT_EQ(frame.data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5})); // the driver's, untouched

    // A smaller frame next: the header tells its own length, not the buffer's before.
    frame.data = {9, 8};
    callbacks.frame(Window, frame, connectedAt);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].data, frame.data);
    EXPECT_EQ(seen[1].bufferLength, 2u);
}

struct TimeCase
{
    const char* name;
    std::optional<std::chrono::milliseconds> captured; // after connecting; none: not stamped
    std::chrono::milliseconds now;                     // after connecting
    DWORD expected;
};

void PrintTo(const TimeCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaptureCallbacksTime : public CaptureCallbacksTest,
                             public testing::WithParamInterface<TimeCase>
{
};

TEST_P(CaptureCallbacksTime, IsCountedFromConnecting)
{
    const TimeCase& c = GetParam();
    Frame frame;
    frame.data = {1};
    if (c.captured)
        frame.captured = connectedAt + *c.captured;
    clock.advance(c.now);
    callbacks.frame(Window, frame, connectedAt);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].timeCaptured, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, CaptureCallbacksTime,
    testing::Values(TimeCase{"WhenTheCameraTookIt", 1500ms, 4000ms, 1500},
                    TimeCase{"NowForAFrameWithoutItsTime", std::nullopt, 250ms, 250},
                    // A frame kept from before a reconnect: no time before the connection.
                    TimeCase{"NeverBeforeConnecting", -3000ms, 0ms, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace avicap
