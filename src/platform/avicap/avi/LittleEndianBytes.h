// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Little-endian bytes of a RIFF structure, with the positions of the fields that are patched
// later.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace avicap {

// Collects a structure in one growing vector, least significant byte first; the wider writers call
// the narrower ones down to u8(). The integer writers return the position where their field
// begins, so a value not yet known can go in as a placeholder and be set later with set32().
// list() and endList() do this for a LIST's size, and lists can nest because the caller keeps each
// position.
class LittleEndianBytes
{
public:
    std::size_t u8(std::uint8_t v)
    {
        m_bytes.push_back(v);
        return m_bytes.size() - 1;
    }
    std::size_t u16(std::uint16_t v)
    {
        const std::size_t at = m_bytes.size();
        u8(v & 0xFF);
        u8(v >> 8);
        return at;
    }
    std::size_t u32(std::uint32_t v)
    {
        const std::size_t at = m_bytes.size();
        u16(v & 0xFFFF);
        u16(v >> 16);
        return at;
    }
    std::size_t u64(std::uint64_t v)
    {
        const std::size_t at = m_bytes.size();
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
        return at;
    }
    void fourcc(const char (&s)[5])
    {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<std::uint8_t>(s[i]));
    }
    void zeros(std::size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    void bytes(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
    }
    // Overwrites four bytes that must already be there; the buffer does not grow here.
    void set32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    // Starts a "LIST" of the given type; endList() writes its size.
    std::size_t list(const char (&type)[5])
    {
        fourcc("LIST");
        const std::size_t sizeAt = u32(0);
        fourcc(type);
        return sizeAt;
    }
    void endList(std::size_t sizeAt)
    {
        // The size leaves out "LIST" and the size field itself: with sizeAt 4 and 112 bytes
        // written, it is 112 - 4 - 4 = 104.
        set32(sizeAt, static_cast<std::uint32_t>(m_bytes.size() - sizeAt - 4));
    }
    std::size_t size() const { return m_bytes.size(); }
    const std::vector<std::uint8_t>& data() const { return m_bytes; }
    std::vector<std::uint8_t>& data() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace avicap
