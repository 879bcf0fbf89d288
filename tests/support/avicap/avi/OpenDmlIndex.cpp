// SPDX-License-Identifier: GPL-2.0-or-later
#include "OpenDmlIndex.h"

#include <fstream>
#include <iterator>

namespace testing_support {

namespace {

// Puts the bytes together lowest first, whatever the host's byte order: 10 01 00 00 gives 272. The
// casts come before the shifts, so a top byte of 0x80 or more does not shift into an int's sign
// bit.
std::uint32_t le32(const std::string& b, std::uint64_t at)
{
    if (at + 4 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint64_t le64(const std::string& b, std::uint64_t at)
{
    return le32(b, at) | std::uint64_t(le32(b, at + 4)) << 32;
}

bool isTag(const std::string& b, std::uint64_t at, const char* tag)
{
    return at + 4 <= b.size() && b.compare(at, 4, tag) == 0;
}

bool isFrame(const std::string& b, std::uint64_t at)
{
    return isTag(b, at, "00dc") || isTag(b, at, "00db");
}

} // namespace

// Stops at the first thing that does not fit and says so in error; the counts and offsets gathered
// until then stay in the result. framesInFile comes from the walk and indexedFrames from the
// index, and the two are not compared here: that is left to the caller.
OpenDmlIndex readOpenDmlIndex(const std::string& path)
{
    OpenDmlIndex index;
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), {});
    if (!isTag(b, 0, "RIFF") || !isTag(b, 8, "AVI ")) {
        index.error = "not an AVI file";
        return index;
    }
    // Walks the chunks flat, stepping into lists, as a reader without an index does.
    std::uint64_t indx = 0;
    // Starts behind the 12 bytes of "RIFF", size and "AVI ".
    for (std::uint64_t pos = 12; pos + 8 <= b.size();) {
        const std::uint32_t size = le32(b, pos + 4);
        if (isTag(b, pos, "RIFF") || isTag(b, pos, "LIST")) {
            if (isTag(b, pos + 8, "movi") || isTag(b, pos + 8, "hdrl") ||
                isTag(b, pos + 8, "strl") || isTag(b, pos + 8, "AVIX")) {
                // Past tag, size and list type, to the list's first child. A list of another type
                // is stepped over whole, further down.
                pos += 12;
                continue;
            }
        } else if (isTag(b, pos, "indx")) {
            // 0 can stand for "none found", as the walk starts at 12. With several indx chunks the
            // last one counts.
            indx = pos;
        } else if (isTag(b, pos, "idx1")) {
            index.oldIndex = true;
        } else if (isFrame(b, pos)) {
            if (pos + 8 + size > b.size())
                break; // torn
            ++index.framesInFile;
        }
        // Chunks start at even positions: one of 5 bytes takes 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    if (indx == 0) {
        index.error = "no super index";
        return index;
    }
    index.superEntries = le32(b, indx + 12);
    for (std::uint32_t i = 0; i < index.superEntries; ++i) {
        // 8 bytes of chunk header and 24 of fields, then 16 bytes an entry: position (8), size
        // (4), duration (4). Entry 2 starts at indx + 64.
        const std::uint64_t entry = indx + 8 + 24 + 16 * std::uint64_t(i);
        const std::uint64_t chunk = le64(b, entry);
        // The super index counts the chunk's 8-byte header in its size, the chunk itself does not.
        if (!isTag(b, chunk, "ix00") || le32(b, entry + 8) != le32(b, chunk + 4) + 8) {
            index.error = "super index entry " + std::to_string(i) + " points at no ix00 chunk";
            return index;
        }
        const std::uint32_t used = le32(b, chunk + 12);
        const std::uint64_t base = le64(b, chunk + 20);
        // Readers such as MediaInfo take the length from the super index's durations alone.
        const std::uint32_t duration = le32(b, entry + 12);
        if (i + 1 == index.superEntries && duration + 1 == used)
            index.lastDurationBehind = true;
        else if (duration != used) {
            index.error = "super index entry " + std::to_string(i) + " gives a duration of " +
                          std::to_string(duration) + ", its ix00 chunk holds " +
                          std::to_string(used) + " frames";
            return index;
        }
        // 24 bytes of fields and 8 an entry: 100 entries need a chunk size of at least 824.
        if (24 + 8 * std::uint64_t(used) > le32(b, chunk + 4)) {
            index.error =
                "ix00 chunk " + std::to_string(i) + " holds more entries than it has room for";
            return index;
        }
        for (std::uint32_t e = 0; e < used; ++e) {
            const std::uint64_t at = chunk + 8 + 24 + 8 * std::uint64_t(e);
            // Entries point at a frame's data, 8 bytes behind its header: base 1000 and offset 20
            // give a header at 1012.
            const std::uint64_t frame = base + le32(b, at) - 8;
            // The top bit is a flag (not a key frame), not part of the size.
            const std::uint32_t size = le32(b, at + 4) & 0x7FFFFFFFu;
            if (!isFrame(b, frame) || le32(b, frame + 4) != size || frame + 8 + size > b.size()) {
                index.error = "entry " + std::to_string(e) + " of ix00 chunk " + std::to_string(i) +
                              " points at no frame";
                return index;
            }
            // An equal position fails too, so no frame is counted twice.
            if (!index.indexedOffsets.empty() && frame <= index.indexedOffsets.back()) {
                index.error = "the index goes back at entry " + std::to_string(e) +
                              " of ix00 chunk " + std::to_string(i);
                return index;
            }
            index.indexedOffsets.push_back(frame);
            ++index.indexedFrames;
        }
    }
    return index;
}

} // namespace testing_support
