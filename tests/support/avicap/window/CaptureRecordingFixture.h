// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The capture service fixture for recording tests: the driver dialogs answered to choose the frame
// size, pixel format, encoder and date stamp, and the capture file opened with a frame period.

#include "platform/avicap/encode/FrameEncoder.h"
#include "support/avicap/window/CaptureServiceFixture.h"
#include "support/vcl/ScriptedDialogs.h"

#include <cstdint>
#include <string>

namespace avicap {

class CaptureRecordingFixture : public CaptureServiceFixture
{
protected:
    // A fourcc of 0 keeps the pixel format the dialog offers.
    void chooseFormat(int width, int height, std::uint32_t fourcc = 0);
    void chooseEncoder(EncoderKind kind);
    void choosePlaybackRate(int framesPerSecond); // 0: as captured
    void setStamp(bool on);

    // Points the window at path with the given frame period and index size, and opens it.
    LRESULT open(const std::string& path, DWORD microSecPerFrame = 500000, DWORD indexSize = 1800);

    std::string file(const std::string& name) const { return places.root() / name; }

    testing_support::ScriptedDialogs dialogs;
};

} // namespace avicap
