// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The parts of an OpenDML (AVI 2.0) file as this writer lays it out: where the patched header
// fields are, the RIFF segments, the standard index chunks and the frames they list. Shared by
// the header builder, the scanner that reads a file back and the open file.

#include "platform/avicap/base/AviStreamFormat.h"

#include <cstddef>
#include <cstdint>

namespace avicap::odml {

constexpr std::uint32_t tag(const char (&s)[5])
{
    return makeFourcc(s[0], s[1], s[2], s[3]);
}

constexpr std::uint32_t AvifHasIndex = 0x10;
constexpr std::uint32_t AvifIsInterleaved = 0x100;
constexpr std::uint32_t AvifTrustCkType = 0x800;
constexpr std::uint32_t AviifKeyFrame = 0x10;
constexpr std::uint32_t NotKeyFrameBit = 0x80000000u;
constexpr std::size_t SuperIndexEntryBytes = 16;
constexpr std::size_t SuperIndexDurationAt = 12; // dwDuration, after qwOffset and dwSize
constexpr std::size_t IndexHeaderBytes = 24;
constexpr std::uint32_t MaxChunkBytes = 0x7FFFFFF0u; // ix00 keeps the key-frame flag in bit 31
// The first RIFF's size while it is the open segment: "not known yet", as ffmpeg's AVI muxer
// leaves it. libavformat's reader (mpv, ffplay) reads no chunk past the larger of the file's size
// when it opened the file and that RIFF's end, so with the true size there it stops at what was
// there then, instead of following a recording as it grows.
constexpr std::uint32_t OpenRiffSize = 0xFFFFFFFFu;
// Marks the files whose layout this writer knows, so that only they are appended to in place.
constexpr char SoftwareName[] = "lapsecam";

constexpr std::uint64_t padded(std::uint64_t size)
{
    return size + (size & 1);
}

constexpr std::uint64_t indexChunkBytes(std::uint32_t capacity)
{
    return 8 + IndexHeaderBytes + 8 * std::uint64_t(capacity);
}

// File offsets of the header fields that are patched as the file grows.
struct HeaderFields
{
    std::uint64_t avihPeriod = 0, avihTotal = 0, avihBuffer = 0;
    std::uint64_t strhScale = 0, strhRate = 0, strhLength = 0, strhBuffer = 0;
    std::uint64_t dmlhTotal = 0;
    std::uint64_t indxUsed = 0, indxEntries = 0;
    std::uint32_t indxCapacity = 0;
};

struct Segment
{
    std::uint64_t riff = 0; // offset of its "RIFF" header
    std::uint64_t movi = 0; // offset of its "LIST" .. "movi" header
    std::uint32_t frames = 0;
};

// A standard index chunk: room for capacity entries, the first used ones filled.
struct IndexChunk
{
    std::uint64_t offset = 0; // of its "ix00" header
    std::uint32_t capacity = 0;
    std::uint32_t used = 0;
    std::size_t segment = 0;
};

// A frame chunk.
struct Entry
{
    std::uint64_t offset = 0; // of the chunk header
    std::uint32_t size = 0;
    bool keyFrame = true;
};

} // namespace avicap::odml
