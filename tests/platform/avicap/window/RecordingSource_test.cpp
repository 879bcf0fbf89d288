// SPDX-License-Identifier: GPL-2.0-or-later
// The words the event log gives a recording's source: driver, size, format and compression.

#include "platform/avicap/window/RecordingSource.h"

#include <gtest/gtest.h>

namespace avicap {
namespace {

// One row of the table: the three things handed to recordingSource and, in text, the whole
// sentence it must give back for them.
struct SourceCase
{
    const char* name;
    DriverDescription driver;
    VideoFormat format;
    EncoderChoice compression;
    const char* text;
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure, where it
// would otherwise dump the struct's bytes.
void PrintTo(const SourceCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordingSourceTest : public testing::TestWithParam<SourceCase>
{
};

TEST_P(RecordingSourceTest, NamesDriverSizeFormatAndCompression)
{
    const SourceCase& c = GetParam();
    // The driver's number is 3 in each row, so the expected texts all begin with "capture driver
    // 3".
    EXPECT_EQ(recordingSource(3, c.driver, c.format, c.compression), c.text);
}

constexpr std::uint32_t Yuyv = makeFourcc('Y', 'U', 'Y', 'V');
constexpr std::uint32_t Mjpg = makeFourcc('M', 'J', 'P', 'G');

// The rows also show what falls away. An empty driver version or format description takes its
// brackets with it, as for "Capture Card", which gives just "720x576 YUYV". The uncompressed and
// lossless rows carry a quality of 85 that must not turn up in the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingSourceTest,
    testing::Values(
        SourceCase{"MotionJpegWithItsQuality",
                   {"HD Webcam", "uvcvideo 6.1.0"},
                   {Yuyv, 1280, 720, "YUYV 4:2:2", {}},
                   {EncoderKind::MotionJpeg, 70},
                   "capture driver 3 \"HD Webcam\" (uvcvideo 6.1.0): 1280x720 YUYV (YUYV 4:2:2), "
                   "Motion JPEG quality 70"},
        SourceCase{"H264WithItsQuality",
                   {"HD Webcam", "uvcvideo 6.1.0"},
                   {Mjpg, 640, 480, "Motion-JPEG", {}},
                   {EncoderKind::H264, 40},
                   "capture driver 3 \"HD Webcam\" (uvcvideo 6.1.0): 640x480 MJPG (Motion-JPEG), "
                   "H.264 (x264) quality 40"},
        SourceCase{"UncompressedHasNoQuality",
                   {"Capture Card", ""},
                   {Yuyv, 720, 576, "", {}},
                   {EncoderKind::Uncompressed, 85},
                   "capture driver 3 \"Capture Card\": 720x576 YUYV, Uncompressed"},
        SourceCase{"LosslessHasNoQuality",
                   {"Test Pattern", "1.0", true},
                   {makeFourcc('B', 'G', 'R', '3'), 320, 240, "BGR 24-bit", {}},
                   {EncoderKind::Lossless, 85},
                   "capture driver 3 \"Test Pattern\" (1.0): 320x240 BGR3 (BGR 24-bit), Lossless "
                   "(FFV1)"}),
    [](const testing::TestParamInfo<SourceCase>& info) { return info.param.name; });

} // namespace
} // namespace avicap
