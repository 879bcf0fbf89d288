// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the driver dialogs chose for one driver: remembered between runs, as capture drivers do.

#include "platform/avicap/drivers/CaptureDriver.h"
#include "platform/avicap/encode/FrameEncoder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace avicap {

struct DriverSettings
{
    static constexpr int MaxPlaybackRate = 120;

    std::optional<VideoFormat> format; // fourcc, width and height only
    std::optional<int> input;
    std::map<std::uint32_t, int> controls; // picture controls the user moved, by id
    bool stamp = true;                     // the date and time burnt into recorded frames
    EncoderChoice compression;             // Motion JPEG at quality 85 unless chosen otherwise
    int playbackRate = 0;                  // frames a second the recordings play at; 0: as captured
};

} // namespace avicap
