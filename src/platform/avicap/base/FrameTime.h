// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A recorded frame's wall-clock time, as it is kept in the file beside the frame: the moment in
// UTC and the local zone's offset then, so that the local time shown is the one the stamp showed.

#include <chrono>
#include <cstdint>

namespace avicap {

struct FrameTime
{
    std::int64_t utcMicros = 0;        // since 1970-01-01 00:00 UTC
    std::int32_t utcOffsetSeconds = 0; // local time minus UTC at that moment

    // The local zone's offset is looked up for the moment.
    static FrameTime of(std::chrono::system_clock::time_point moment);
    std::chrono::system_clock::time_point moment() const
    {
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::microseconds(utcMicros)));
    }
    bool operator==(const FrameTime&) const = default;
};

} // namespace avicap
