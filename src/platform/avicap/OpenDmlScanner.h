// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reads an OpenDML file back as this writer laid it out, to take it up again: its header fields,
// segments, frames and index chunks up to the last complete chunk. What follows (a torn end, or
// something not ours) is left for the caller to cut off.

#include "platform/avicap/AviStreamFormat.h"
#include "platform/avicap/OpenDmlLayout.h"

#include <cstdint>
#include <optional>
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
        std::vector<odml::IndexChunk> chunks;          // well-formed ix00 chunks, in file order
        std::uint32_t scale = 0, rate = 0;
    };

    // Nothing when the file is not one this writer made, or its header cannot be read.
    static std::optional<Scan> scan(int fd, std::uint64_t fileSize);
};

} // namespace avicap
