// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The frames of a recording of this writer as they lie in the file, each with its time when the
// file keeps it: read without decoding, past damage as far as the take-up would read, up to the
// last complete frame of a file cut off or still being recorded. Only reads.

#include "platform/avicap/base/AviStreamFormat.h"
#include "platform/avicap/base/FrameTime.h"
#include "platform/avicap/base/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace avicap {

struct RecordedFrame
{
    std::uint64_t offset = 0; // of the frame's data
    std::uint32_t size = 0;
    bool keyFrame = true;
    std::optional<FrameTime> time; // none in older files
};

struct RecordedFrames
{
    AviStreamFormat format;
    std::uint32_t microSecPerFrame = 0; // the capture period the header gives
    std::vector<RecordedFrame> frames;
    std::uint32_t headerFrames = 0; // what the header counts, the frame being written included
    // What of the file cannot be read, for a line in the log; empty when it all can.
    std::string damage;

    std::size_t timedFrames() const;

    // Nothing when fd does not hold a recording of this writer (another maker's AVI).
    static Expected<std::optional<RecordedFrames>> read(int fd);
};

} // namespace avicap
