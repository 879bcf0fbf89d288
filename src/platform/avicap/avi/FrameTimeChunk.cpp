// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/avi/FrameTimeChunk.h"

#include "platform/avicap/avi/OpenDmlLayout.h"
#include "platform/avicap/avi/OpenDmlReading.h"

namespace avicap::odml {

namespace {

// Packs a frame's time into a 24-byte JUNK chunk and reads it back. Other JUNK is common in AVI
// files, so the reader accepts a chunk only when its name, its size and this mark all match.
constexpr std::uint32_t TimeMark = tag("LCtm");

void put(std::uint8_t* at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

std::array<std::uint8_t, TimeChunkBytes> timeChunk(const FrameTime& time)
{
    std::array<std::uint8_t, TimeChunkBytes> bytes{};
    put(&bytes[0], tag("JUNK"), 4);
    put(&bytes[4], TimeChunkBytes - 8, 4);
    put(&bytes[8], TimeMark, 4);
    put(&bytes[12], static_cast<std::uint64_t>(time.utcMicros), 8);
    // A negative offset goes out as two's complement: -3600 becomes F0 F1 FF FF, which the cast to
    // int32 in readTimeChunk turns back into -3600.
    put(&bytes[20], static_cast<std::uint32_t>(time.utcOffsetSeconds), 4);
    return bytes;
}

std::optional<FrameTime> readTimeChunk(const std::uint8_t* bytes)
{
    if (le32(bytes) != tag("JUNK") || le32(bytes + 4) != TimeChunkBytes - 8 ||
        le32(bytes + 8) != TimeMark)
        return std::nullopt;
    FrameTime time;
    time.utcMicros = static_cast<std::int64_t>(std::uint64_t(le32(bytes + 12)) |
                                               std::uint64_t(le32(bytes + 16)) << 32);
    time.utcOffsetSeconds = static_cast<std::int32_t>(le32(bytes + 20));
    // Nothing a clock reads: more than a day off UTC.
    if (time.utcOffsetSeconds < -86400 || time.utcOffsetSeconds > 86400)
        return std::nullopt;
    return time;
}

} // namespace avicap::odml
