// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A frame's time in the file: a JUNK chunk right ahead of the frame's chunk, written in the same
// write, so a frame on the disk has its time (a torn write cuts both). Every AVI reader passes
// over JUNK; this writer's take-up keeps it with its frame.
//
//   "JUNK" 16 | "LCtm" | int64 UTC microseconds | int32 local offset seconds   (little-endian)

#include "platform/avicap/base/FrameTime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace avicap::odml {

constexpr std::size_t TimeChunkBytes = 24;

std::array<std::uint8_t, TimeChunkBytes> timeChunk(const FrameTime& time);
// The time in the 24 bytes ahead of a frame's chunk, when they are a time chunk.
std::optional<FrameTime> readTimeChunk(const std::uint8_t* bytes);

} // namespace avicap::odml
