// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reading a file of this writer back: its little-endian fields, and a pread that reads all that
// was asked or fails. Shared by the scanner and the index it reads.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace avicap::odml {

inline std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline bool readAt(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace avicap::odml
