// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The bytes of an OpenDML file as this writer lays it out: the headers of a new file (RIFF, hdrl
// with avih, strh, strf and the super index, odml, INFO), the standard index chunks and their
// entries, the old idx1 and the start of a further RIFF segment.

#include "platform/avicap/avi/OpenDmlLayout.h"
#include "platform/avicap/base/AviStreamFormat.h"

#include <array>
#include <cstdint>
#include <vector>

namespace avicap {

class OpenDmlHeaderBuilder
{
public:
    struct Rate
    {
        std::uint32_t period = 0; // avih.dwMicroSecPerFrame
        std::uint32_t scale = 0;  // strh.dwScale / dwRate seconds a frame
        std::uint32_t rate = 0;
    };
    // playbackRate frames a second, or one frame a period when 0.
    static Rate headerRate(std::uint32_t microSecPerFrame, std::uint32_t playbackRate);

    // Super index entries enough for maxFrames frames, each no larger than an uncompressed one.
    static std::uint32_t superIndexCapacity(const AviStreamFormat& format, std::uint32_t maxFrames,
                                            std::uint64_t segmentBytes, std::uint32_t indexEntries);

    // A new file up to and with the header of its first, empty "movi" list. fields gets the
    // offsets of what is patched later, first the offsets of the first segment.
    static std::vector<std::uint8_t> header(const AviStreamFormat& format, const Rate& rate,
                                            std::uint32_t superIndexCapacity,
                                            odml::HeaderFields& fields, odml::Segment& first);

    // The ix00 chunk with its first entries filled and room for the rest; base is the offset its
    // entries count from.
    static std::vector<std::uint8_t> indexChunk(std::uint32_t chunkId, std::uint64_t base,
                                                const odml::IndexChunk& chunk,
                                                const std::vector<odml::Entry>& entries);
    // One entry of an ix00 chunk.
    static std::array<std::uint8_t, 8> indexEntry(std::uint64_t base, const odml::Entry& entry);
    // The super index's entry for chunk.
    static std::vector<std::uint8_t> superIndexEntry(const odml::IndexChunk& chunk);
    // The old index of the first segment, for players that know no OpenDML.
    static std::vector<std::uint8_t> oldIndex(std::uint32_t chunkId, std::uint64_t base,
                                              const std::vector<odml::Entry>& entries);
    // "RIFF" "AVIX" with an empty "movi" list.
    static std::vector<std::uint8_t> nextSegment();
    // A frame chunk's header.
    static std::array<std::uint8_t, 8> chunkHeader(std::uint32_t id, std::uint32_t size);
};

} // namespace avicap
