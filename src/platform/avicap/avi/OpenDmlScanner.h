// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reads an OpenDML file back as this writer laid it out, to take it up again: its header fields,
// segments, frames and index chunks up to the last complete chunk. A damaged chunk header does not
// end the frames: the index, written as the frames came, says where they are, and the walk goes on
// there. What follows the last chunk may be cut off only when it is a torn end (a write cut short)
// or nothing at all; anything else may hold frames, and the file is refused with the reason.

#include "platform/avicap/avi/OpenDmlLayout.h"
#include "platform/avicap/base/AviStreamFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace avicap {

class OpenDmlScanner
{
public:
    struct Scan
    {
        AviStreamFormat format;
        std::uint32_t microSecPerFrame = 0;
        odml::HeaderFields fields;
        std::vector<odml::Segment> segments;
        std::vector<std::vector<odml::Entry>> entries; // per segment
        std::vector<odml::IndexChunk> chunks;          // ix00 chunks, in file order
        // Per chunk: the frames it lists as it stands, and whether its own header is damaged.
        std::vector<std::vector<odml::Entry>> listed;
        std::vector<bool> chunkDamaged;
        std::uint32_t scale = 0, rate = 0;
        // Frames whose chunk header is damaged while the index and their neighbours say where
        // they are and how long: their headers are written again.
        std::vector<odml::Entry> restored;
        std::uint32_t skipped = 0;      // damaged stretches passed over, left as they are
        std::uint64_t skippedBytes = 0; // their length
        // Not empty when the file is ours but cannot be taken up without losing what it may hold;
        // then the frames found in it, to be told.
        std::string refusal;
        std::uint32_t framesFound = 0;
    };

    // Nothing when the file is not one this writer made.
    static std::optional<Scan> scan(int fd, std::uint64_t fileSize);

    // What a take-up is to find, from the header and the last index chunk alone (a few reads,
    // where the scan reads every chunk's header): the format, and the frames the scan keeps when
    // the file is as this writer leaves it at any moment; 0 when what follows the indexed frames
    // is something the scan refuses. Nothing when the header is not that of a file of ours.
    struct Glance
    {
        AviStreamFormat format;
        std::uint32_t frames = 0;
    };
    static std::optional<Glance> glance(int fd, std::uint64_t fileSize);
};

} // namespace avicap
