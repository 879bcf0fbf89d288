// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/OpenDmlScanner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace avicap {

using namespace odml;

namespace {

// Built from shifts, so the value does not depend on the host's byte order and p needs no
// alignment: bytes 10 00 00 00 give 16. The casts keep the top byte out of an int's sign bit.
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Succeeds only when all size bytes were read, so callers can use the buffer without a count.
// pread leaves the descriptor's own file position alone.
bool readAt(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file came first, which counts as a failure just like an error.
        if (n <= 0)
            return false;
        p += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool isFrameChunk(std::uint32_t id)
{
    return id == tag("00dc") || id == tag("00db");
}

// An H.264 access unit in Annex B form is a key frame when it holds an IDR slice.
bool h264KeyFrame(const std::uint8_t* data, std::size_t size)
{
    // A four-byte start code 00 00 00 01 is found from its second byte. The bound keeps the NAL
    // header at i + 3 inside the data.
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            // The low five bits are the NAL unit type: 0x65 gives 5 (IDR slice), 0x41 gives 1
            // (other slice), 0x67 gives 7 (parameter set). The first slice of type 5 or 1 decides;
            // other units are passed over.
            const int type = data[i + 3] & 0x1F;
            if (type == 5)
                return true;
            if (type == 1)
                return false;
            // With the loop's own step this goes on at the NAL header byte.
            i += 2;
        }
    }
    return false;
}

// The header list at file offset at: written once when the file was made, so its sizes can be
// trusted.
bool parseHeader(std::uint64_t at, const std::vector<std::uint8_t>& b, OpenDmlScanner::Scan& s)
{
    bool haveAvih = false, haveStrh = false, haveStrf = false, haveIndx = false, haveDmlh = false;
    int streams = 0;
    // Our header nests two lists deep; a bound keeps a crafted file from exhausting the stack.
    constexpr int MaxListDepth = 4;
    // Positions count within b, whose first byte lies at file offset at, so at + data is where a
    // chunk's payload is in the file. With hdrl's type at offset 20 and avih first in it, data is
    // 12, avihPeriod 32 and avihTotal 48.
    std::function<bool(std::size_t, std::size_t, int)> walk = [&](std::size_t pos, std::size_t end,
                                                                  int depth) -> bool {
        if (depth > MaxListDepth)
            return false;
        while (pos + 8 <= end) {
            const std::uint32_t id = le32(&b[pos]);
            const std::uint32_t size = le32(&b[pos + 4]);
            const std::size_t data = pos + 8;
            // A chunk that runs past its enclosing list fails the whole header.
            if (data + size > end)
                return false;
            const std::uint8_t* d = &b[data];
            if (id == tag("LIST") && size >= 4) {
                const std::uint32_t type = le32(d);
                // A second stream list is refused: HeaderFields has room for the offsets of one
                // stream.
                if (type == tag("strl") && ++streams > 1)
                    return false;
                if (!walk(data + 4, data + size, depth + 1))
                    return false;
            } else if (id == tag("avih") && size >= 56) {
                s.microSecPerFrame = le32(d);
                s.fields.avihPeriod = at + data;
                s.fields.avihTotal = at + data + 16;
                s.fields.avihBuffer = at + data + 28;
                haveAvih = true;
            } else if (id == tag("strh") && size >= 56) {
                if (le32(d) != tag("vids"))
                    return false;
                s.format.handler = le32(d + 4);
                s.scale = le32(d + 20);
                s.rate = le32(d + 24);
                s.fields.strhScale = at + data + 20;
                s.fields.strhRate = at + data + 24;
                s.fields.strhLength = at + data + 32;
                s.fields.strhBuffer = at + data + 36;
                haveStrh = true;
            } else if (id == tag("strf") && size >= 40) {
                // Clamped to the chunk so that the extradata copy stays inside it. What follows
                // the 40-byte bitmap header is the codec's: a biSize of 72 in a chunk of 72 gives
                // 32 bytes.
                const std::uint32_t biSize = std::min<std::uint32_t>(le32(d), size);
                s.format.width = static_cast<int>(le32(d + 4));
                s.format.height = static_cast<int>(le32(d + 8));
                s.format.bitCount = le16(d + 14);
                s.format.compression = le32(d + 16);
                if (biSize > 40)
                    s.format.extradata.assign(d + 40, d + biSize);
                haveStrf = true;
            } else if (id == tag("indx") && size >= IndexHeaderBytes) {
                // A super index has entries of four 32-bit words (SuperIndexEntryBytes) and index
                // type 0, an index of indexes. Another kind would make the capacity below wrong.
                if (le16(d) != 4 || d[3] != 0)
                    return false;
                s.fields.indxUsed = at + data + 4;
                s.fields.indxEntries = at + data + IndexHeaderBytes;
                // Capacity comes from the chunk's size, not from the count in use: 4120 bytes give
                // (4120 - 24) / 16 = 256 entries.
                s.fields.indxCapacity =
                    static_cast<std::uint32_t>((size - IndexHeaderBytes) / SuperIndexEntryBytes);
                haveIndx = true;
            } else if (id == tag("dmlh") && size >= 4) {
                s.fields.dmlhTotal = at + data;
                haveDmlh = true;
            }
            // Chunks start on even offsets, so an odd size has a pad byte that the size field
            // leaves out: 5 bytes take up 6.
            pos = data + padded(size);
        }
        return true;
    };
    // Starts behind the list's four-byte type. Each of the five chunks is required, as each gives
    // offsets or a format the scan's result needs.
    return walk(4, b.size(), 0) && haveAvih && haveStrh && haveStrf && haveIndx && haveDmlh;
}

// An INFO list with ISFT holding our name.
bool namesThisWriter(const std::vector<std::uint8_t>& list)
{
    bool software = false;
    for (std::size_t p = 4; p + 8 <= list.size();) {
        const std::uint32_t sub = le32(&list[p]);
        const std::uint32_t subSize = le32(&list[p + 4]);
        if (p + 8 + subSize > list.size())
            break;
        // The terminating NUL is left out of the comparison, so a longer string that begins with
        // the name matches too.
        if (sub == tag("ISFT") && subSize >= sizeof SoftwareName - 1 &&
            std::memcmp(&list[p + 8], SoftwareName, sizeof SoftwareName - 1) == 0)
            software = true;
        p += 8 + padded(subSize);
    }
    return software;
}

} // namespace

// Walks the file once, front to back. RIFF and movi lists are entered by stepping over their
// 12-byte headers without using their sizes, so a size that was never brought up to date does no
// harm. A break keeps what was gathered so far, subject to the checks at the end; a bad header
// gives nothing at once.
std::optional<OpenDmlScanner::Scan> OpenDmlScanner::scan(int fd, std::uint64_t fileSize)
{
    Scan s;
    bool software = false;
    bool haveHeader = false;
    std::uint8_t head[12];
    if (fileSize < 12 || !readAt(fd, 0, head, 12) || le32(head) != tag("RIFF") ||
        le32(head + 8) != tag("AVI "))
        return std::nullopt;

    std::uint64_t pos = 12;
    while (pos + 8 <= fileSize) {
        std::uint8_t chunk[12];
        if (!readAt(fd, pos, chunk, 8))
            break;
        const std::uint32_t id = le32(chunk);
        const std::uint32_t size = le32(chunk + 4);
        // Without the pad byte: in a file of 1000 bytes a chunk at 900 is complete with size 92,
        // not with 93.
        const bool complete = pos + 8 + size <= fileSize;
        if (id == tag("RIFF") || id == tag("LIST")) {
            if (pos + 12 > fileSize || !readAt(fd, pos + 8, chunk + 8, 4))
                break;
            const std::uint32_t type = le32(chunk + 8);
            if (id == tag("RIFF")) {
                if (type != tag("AVIX") || !haveHeader)
                    break;
                Segment segment;
                segment.riff = pos;
                // segments and entries grow together, so one index serves both. movi stays 0 until
                // the segment's list is met.
                s.segments.push_back(segment);
                s.entries.emplace_back();
                pos += 12;
                continue;
            }
            if (type == tag("movi")) {
                if (!haveHeader)
                    break;
                if (s.segments.empty()) {
                    // The first segment's riff stays 0, which is where the file's own RIFF header
                    // is.
                    s.segments.emplace_back();
                    s.entries.emplace_back();
                } else if (s.segments.back().movi != 0) {
                    break;
                }
                s.segments.back().movi = pos;
                pos += 12;
                continue;
            }
            // Lists other than movi are skipped or read into memory whole, so they must be
            // complete and at most 64 MiB.
            if (!complete || size > (64u << 20))
                break;
            if (type == tag("hdrl") || type == tag("INFO")) {
                std::vector<std::uint8_t> list(size);
                if (!readAt(fd, pos + 8, list.data(), size))
                    break;
                if (type == tag("hdrl")) {
                    if (haveHeader || !parseHeader(pos + 8, list, s))
                        return std::nullopt;
                    haveHeader = true;
                } else if (s.segments.empty() && namesThisWriter(list)) {
                    // Our name where we write it: before the frames, which is what a resume keeps.
                    software = true;
                }
            }
            pos += 8 + padded(size);
            continue;
        }
        if (isFrameChunk(id)) {
            if (s.segments.empty() || s.segments.back().movi == 0 || !complete)
                break;
            Entry entry;
            entry.offset = pos;
            entry.size = size;
            // The format is known here, as a movi list is accepted only after the header. Other
            // formats keep Entry's default, a key frame.
            if (s.format.compression == tag("H264")) {
                std::uint8_t start[4096];
                const std::size_t n = std::min<std::size_t>(size, sizeof start);
                entry.keyFrame = readAt(fd, pos + 8, start, n) && h264KeyFrame(start, n);
            }
            s.entries.back().push_back(entry);
            s.segments.back().frames++;
            pos += 8 + padded(size);
            continue;
        }
        if (id == tag("ix00") || id == tag("idx1") || id == tag("JUNK")) {
            if (!complete)
                break;
            std::uint8_t ix[IndexHeaderBytes];
            // A standard index has entries of two 32-bit words, index type 1 and the chunk id of
            // the frames it lists. One that differs is stepped over but not listed in chunks.
            if (id == tag("ix00") && !s.segments.empty() && s.segments.back().movi != 0 &&
                size >= IndexHeaderBytes && (size - IndexHeaderBytes) % 8 == 0 &&
                readAt(fd, pos + 8, ix, sizeof ix) && le16(ix) == 2 && ix[3] == 1 &&
                le32(ix + 8) == s.format.chunkId()) {
                IndexChunk chunk;
                chunk.offset = pos;
                chunk.capacity = (size - IndexHeaderBytes) / 8;
                // Clamped, so used never exceeds the room there is: a chunk of 824 bytes has (824
                // - 24) / 8 = 100 entries, whatever larger count it states.
                chunk.used = std::min(le32(ix + 4), chunk.capacity);
                chunk.segment = s.segments.size() - 1;
                s.chunks.push_back(chunk);
            }
            pos += 8 + padded(size);
            continue;
        }
        break; // a torn chunk header or something not ours: the readable part ends here
    }
    s.format.intraOnly = s.format.compression != tag("H264");
    // Without our name, the header and a first movi list the file cannot be taken up again. A movi
    // list with no frames is enough.
    if (!haveHeader || !software || s.segments.empty() || s.segments.front().movi == 0)
        return std::nullopt;
    return s;
}

} // namespace avicap
