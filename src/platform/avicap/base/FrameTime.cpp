// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/base/FrameTime.h"

#include <ctime>

namespace avicap {

// Splits a clock reading into UTC microseconds and the local zone's offset at that very moment, so
// daylight saving follows the frame's date.
FrameTime FrameTime::of(std::chrono::system_clock::time_point moment)
{
    FrameTime time;
    time.utcMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(moment.time_since_epoch()).count();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    // When the lookup fails, the offset stays 0.
    if (::localtime_r(&seconds, &local) != nullptr)
        time.utcOffsetSeconds = static_cast<std::int32_t>(local.tm_gmtoff);
    return time;
}

} // namespace avicap
