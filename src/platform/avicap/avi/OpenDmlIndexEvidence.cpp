// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/avi/OpenDmlIndexEvidence.h"

#include "platform/avicap/avi/OpenDmlReading.h"

#include <algorithm>

namespace avicap {

using namespace odml;

// Gathers from the super index and the index chunks a map, keyed by file offset, of where chunks
// should lie. Reading the super index calls readEntries for each plausible index chunk, which adds
// that chunk's frames and leaves its base in m_lastBase. Lookups then search the map by position
// and base. The first place recorded at an offset stays, since emplace never overwrites.
void OpenDmlIndexEvidence::readSuperIndex(const HeaderFields& fields)
{
    std::uint8_t used[4];
    if (!readAt(m_fd, fields.indxUsed, used, 4))
        return;
    const std::uint32_t count = std::min(le32(used), fields.indxCapacity);
    std::vector<std::uint8_t> entries(SuperIndexEntryBytes * count);
    if (count == 0 || !readAt(m_fd, fields.indxEntries, entries.data(), entries.size()))
        return;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint8_t* e = &entries[SuperIndexEntryBytes * k];
        const std::uint64_t offset = le32(e) | std::uint64_t(le32(e + 4)) << 32;
        const std::uint32_t size = le32(e + 8);
        // The offset is tested before the subtraction, which would otherwise wrap below zero.
        if (size < 8 + IndexHeaderBytes || offset >= m_fileSize || size > m_fileSize - offset)
            continue;
        Place chunk;
        chunk.index = true;
        chunk.size = size;
        // m_lastBase belongs to this chunk only after a successful read; otherwise base stays 0,
        // not known.
        if (std::optional<std::vector<Entry>> listed = readEntries(offset, size))
            chunk.base = m_lastBase;
        m_at.emplace(offset, chunk);
    }
}

std::optional<std::vector<Entry>> OpenDmlIndexEvidence::readEntries(std::uint64_t offset,
                                                                    std::uint64_t size)
{
    std::uint8_t ix[IndexHeaderBytes];
    if (size < 8 + IndexHeaderBytes || !readAt(m_fd, offset + 8, ix, sizeof ix) || le16(ix) != 2 ||
        ix[3] != 1 || le32(ix + 8) != m_chunkId)
        return std::nullopt;
    const std::uint64_t base = le32(ix + 12) | std::uint64_t(le32(ix + 16)) << 32;
    // A damaged count cannot reach past the chunk: 8224 bytes leave (8224 - 32) / 8 = 1024
    // entries.
    const std::uint64_t room = (size - 8 - IndexHeaderBytes) / 8;
    const std::uint64_t used = std::min<std::uint64_t>(le32(ix + 4), room);
    // The limit runs over all calls, so repeated or damaged chunks cannot grow the work without
    // bound.
    if (base >= m_fileSize || m_entriesRead + used > MaxEntries)
        return std::nullopt;
    m_entriesRead += used;
    std::vector<std::uint8_t> bytes(8 * used);
    if (used > 0 && !readAt(m_fd, offset + 8 + IndexHeaderBytes, bytes.data(), bytes.size()))
        return std::nullopt;
    std::vector<Entry> entries;
    entries.reserve(used);
    for (std::uint64_t i = 0; i < used; ++i) {
        const std::uint32_t at = le32(&bytes[8 * i]);
        const std::uint32_t length = le32(&bytes[8 * i + 4]);
        // Offsets point past the 8-byte chunk header: base 1000 and 12 give a header at 1004,
        // while less than 8 would fall before base.
        if (at < 8)
            continue;
        Entry entry;
        entry.offset = base + at - 8;
        entry.size = length & ~NotKeyFrameBit;
        entries.push_back(entry);
        Place frame;
        frame.size = entry.size;
        frame.base = base;
        // Once frozen, entries are still returned but add no evidence.
        if (!m_frozen)
            m_at.emplace(entry.offset, frame);
    }
    m_lastBase = base;
    return entries;
}

std::optional<std::uint64_t> OpenDmlIndexEvidence::nextIn(std::uint64_t pos,
                                                          std::uint64_t base) const
{
    for (auto it = m_at.upper_bound(pos); it != m_at.end(); ++it) {
        if (it->second.base == base)
            return it->first;
        // Places in the segments that follow, in their own: nothing more of this one.
        if (it->second.base > base && it->first >= it->second.base)
            break;
    }
    return std::nullopt;
}

} // namespace avicap
