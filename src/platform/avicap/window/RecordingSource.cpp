// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/window/RecordingSource.h"

#include "platform/avicap/drivers/DriverList.h"
#include "platform/avicap/drivers/v4l2/V4l2Formats.h"
#include "platform/win/services/EventLog.h"

namespace avicap {

// Words the source of a recording as one line and writes it to the event log. logRecordingSource()
// asks the driver for its description and present format and passes them to recordingSource(),
// which only joins text and touches no driver. A warning follows when the driver is a built-in one
// and the list holds no camera.
std::string recordingSource(int index, const DriverDescription& driver, const VideoFormat& format,
                            const EncoderChoice& compression)
{
    std::string text = "capture driver " + std::to_string(index) + " \"" + driver.name + "\"";
    // An empty version, like an empty format description below, drops its parentheses too, so no
    // bare () appears.
    if (!driver.version.empty())
        text += " (" + driver.version + ")";
    text += ": " + std::to_string(format.width) + "x" + std::to_string(format.height) + " " +
            V4l2Formats::fourccText(format.fourcc);
    if (!format.description.empty())
        text += " (" + format.description + ")";
    text += ", " + FrameEncoder::name(compression.kind);
    // Only these two take the dialog's quality.
    if (compression.kind == EncoderKind::MotionJpeg || compression.kind == EncoderKind::H264)
        text += " quality " + std::to_string(compression.quality);
    return text;
}

void logRecordingSource(const std::string& path, int index, const CaptureDriver& driver,
                        const EncoderChoice& compression)
{
    const DriverDescription description = driver.describe();
    // The format is read at this moment, so the driver must already be set to the one to be
    // recorded.
    qCInfo(lcCamera, "Recording %s from %s", path.c_str(),
           recordingSource(index, description, driver.format(), compression).c_str());
    // An unattended run would otherwise record colour bars for weeks with no word of it.
    if (description.builtIn && !DriverList::instance().holdsCamera())
        qCWarning(lcCamera,
                  "No camera was found: the test pattern is recording into %s (a camera this "
                  "user may not open, such as one outside the video group, is not listed)",
                  path.c_str());
}

} // namespace avicap
