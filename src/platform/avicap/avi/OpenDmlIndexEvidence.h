// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The OpenDML index of a file read as it stands, for the scanner: each place the super index and
// the index chunks put a chunk, where the walk through the movi lists may go on past a damaged
// chunk header, and what it should find there.

#include "platform/avicap/avi/OpenDmlLayout.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace avicap {

class OpenDmlIndexEvidence
{
public:
    // What the index says is at a place in the movi lists.
    struct Place
    {
        bool index = false;     // an ix00 chunk (from the super index), else a frame
        std::uint32_t size = 0; // a frame's data; an index chunk's bytes with its header
        std::uint64_t base = 0; // of the segment it belongs to; 0 when not known
    };

    OpenDmlIndexEvidence(int fd, std::uint64_t fileSize, std::uint32_t chunkId)
        : m_fd(fd), m_fileSize(fileSize), m_chunkId(chunkId)
    {
    }

    // The super index's entries, each index chunk it points at and that chunk's entries.
    void readSuperIndex(const odml::HeaderFields& fields);

    // The entries of the index chunk at offset, its header aside, that is size bytes long; each
    // becomes evidence. Nothing when its own fields are not those of our chunks.
    std::optional<std::vector<odml::Entry>> readEntries(std::uint64_t offset, std::uint64_t size);

    // What a walk found, as the repair will list it: the only evidence from now on.
    void freeze() { m_frozen = true; }
    void add(std::uint64_t offset, const Place& evidence) { m_at.emplace(offset, evidence); }

    const Place* at(std::uint64_t pos) const
    {
        const auto found = m_at.find(pos);
        return found == m_at.end() ? nullptr : &found->second;
    }

    // The first place past pos that the index puts in the segment of base.
    std::optional<std::uint64_t> nextIn(std::uint64_t pos, std::uint64_t base) const;

private:
    static constexpr std::uint64_t MaxEntries = std::uint64_t(4) << 20;

    int m_fd;
    std::uint64_t m_fileSize;
    std::uint32_t m_chunkId;
    std::uint64_t m_entriesRead = 0;
    std::uint64_t m_lastBase = 0;
    bool m_frozen = false;
    std::map<std::uint64_t, Place> m_at;
};

} // namespace avicap
