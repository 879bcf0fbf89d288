// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a recording is made from, told in the event log each time a file opens for recording: the
// capture driver by number and name, the picture's size and format, the compression; and a
// warning when it is the test pattern because no camera was found.

#include "platform/avicap/drivers/CaptureDriver.h"
#include "platform/avicap/encode/FrameEncoder.h"

#include <string>

namespace avicap {

// "capture driver 0 "Test Pattern" (1.0): 320x240 BGR3 (BGR 24-bit), Motion JPEG quality 85"
std::string recordingSource(int index, const DriverDescription& driver, const VideoFormat& format,
                            const EncoderChoice& compression);

// Logs where the frames of path come from, and warns when the test pattern records into it while
// no camera is installed.
void logRecordingSource(const std::string& path, int index, const CaptureDriver& driver,
                        const EncoderChoice& compression);

} // namespace avicap
