// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reads an AVI file's OpenDML index the way a player does: the super index in the header, each
// standard index chunk (ix00) it points at, and each frame chunk an entry points at; and, apart
// from that, the frame chunks a walk through the "movi" lists finds.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct OpenDmlIndex
{
    std::string error;               // what was wrong with the index; empty when it is sound
    std::uint32_t superEntries = 0;  // index chunks the super index lists
    std::uint32_t indexedFrames = 0; // entries that point at a frame chunk of the stated size
    std::uint32_t framesInFile = 0;  // frame chunks found walking the movi lists
    bool oldIndex = false;           // an idx1 follows the first movi list
    // The last index chunk's duration in the super index is one frame behind its count: what a
    // kill between the two writes of a frame leaves, and nothing else may.
    bool lastDurationBehind = false;
    std::vector<std::uint64_t> indexedOffsets; // of the frame chunks' headers, in index order
};

OpenDmlIndex readOpenDmlIndex(const std::string& path);

} // namespace testing_support
