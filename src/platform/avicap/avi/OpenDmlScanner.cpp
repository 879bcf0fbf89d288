// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/avi/OpenDmlScanner.h"

#include "platform/avicap/avi/OpenDmlIndexEvidence.h"
#include "platform/avicap/avi/OpenDmlReading.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

namespace avicap {

using namespace odml;

namespace {

bool isFrameChunk(std::uint32_t id)
{
    return id == tag("00dc") || id == tag("00db");
}

// An H.264 access unit in Annex B form is a key frame when it holds an IDR slice.
bool h264KeyFrame(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            const int type = data[i + 3] & 0x1F;
            if (type == 5)
                return true;
            if (type == 1)
                return false;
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
    std::function<bool(std::size_t, std::size_t, int)> walk = [&](std::size_t pos, std::size_t end,
                                                                  int depth) -> bool {
        if (depth > MaxListDepth)
            return false;
        while (pos + 8 <= end) {
            const std::uint32_t id = le32(&b[pos]);
            const std::uint32_t size = le32(&b[pos + 4]);
            const std::size_t data = pos + 8;
            if (data + size > end)
                return false;
            const std::uint8_t* d = &b[data];
            if (id == tag("LIST") && size >= 4) {
                const std::uint32_t type = le32(d);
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
                const std::uint32_t biSize = std::min<std::uint32_t>(le32(d), size);
                s.format.width = static_cast<int>(le32(d + 4));
                s.format.height = static_cast<int>(le32(d + 8));
                s.format.bitCount = le16(d + 14);
                s.format.compression = le32(d + 16);
                if (biSize > 40)
                    s.format.extradata.assign(d + 40, d + biSize);
                haveStrf = true;
            } else if (id == tag("indx") && size >= IndexHeaderBytes) {
                if (le16(d) != 4 || d[3] != 0)
                    return false;
                s.fields.indxUsed = at + data + 4;
                s.fields.indxEntries = at + data + IndexHeaderBytes;
                s.fields.indxCapacity =
                    static_cast<std::uint32_t>((size - IndexHeaderBytes) / SuperIndexEntryBytes);
                haveIndx = true;
            } else if (id == tag("dmlh") && size >= 4) {
                s.fields.dmlhTotal = at + data;
                haveDmlh = true;
            }
            pos = data + padded(size);
        }
        return true;
    };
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
        if (sub == tag("ISFT") && subSize >= sizeof SoftwareName - 1 &&
            std::memcmp(&list[p + 8], SoftwareName, sizeof SoftwareName - 1) == 0)
            software = true;
        p += 8 + padded(subSize);
    }
    return software;
}

// Our name where the header builder writes it, somewhere in the header's bytes: a file of ours
// even when its lists can no longer be walked. Either the name or the field before it does, so
// that one damaged byte cannot hide it.
bool holdsOurName(int fd, std::uint64_t fileSize)
{
    constexpr std::uint64_t HeaderBytes = std::uint64_t(2) << 20; // the largest header we write
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min(fileSize, HeaderBytes)));
    if (!readAt(fd, 0, head.data(), head.size()))
        return false;
    const std::vector<std::uint8_t> field = {'I', 'S', 'F', 'T', sizeof SoftwareName, 0, 0, 0};
    const std::vector<std::uint8_t> name(SoftwareName, SoftwareName + sizeof SoftwareName - 1);
    return std::search(head.begin(), head.end(), field.begin(), field.end()) != head.end() ||
           std::search(head.begin(), head.end(), name.begin(), name.end()) != head.end();
}

// The frame chunks one after another from the first movi list on: what a file refused for its
// damage holds, to be told.
std::uint32_t countFrames(int fd, std::uint64_t fileSize)
{
    constexpr std::uint64_t HeaderBytes = std::uint64_t(2) << 20;
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min(fileSize, HeaderBytes)));
    if (!readAt(fd, 0, head.data(), head.size()))
        return 0;
    // From the movi list, or from the first index chunk when the list's header is damaged.
    static constexpr std::uint8_t movi[] = {'m', 'o', 'v', 'i'};
    static constexpr std::uint8_t ix00[] = {'i', 'x', '0', '0'};
    std::uint64_t pos = 0;
    if (auto found = std::search(head.begin(), head.end(), std::begin(movi), std::end(movi));
        found != head.end())
        pos = static_cast<std::uint64_t>(found - head.begin()) + 4;
    else if (found = std::search(head.begin(), head.end(), std::begin(ix00), std::end(ix00));
             found != head.end())
        pos = static_cast<std::uint64_t>(found - head.begin());
    else
        return 0;
    std::uint32_t frames = 0;
    while (pos + 8 <= fileSize) {
        std::uint8_t h[12];
        if (!readAt(fd, pos, h, 8))
            break;
        const std::uint32_t id = le32(h);
        const std::uint32_t size = le32(h + 4);
        if ((id == tag("RIFF") || id == tag("LIST")) && pos + 12 <= fileSize) {
            pos += 12;
            continue;
        }
        if (pos + 8 + size > fileSize)
            break;
        if (isFrameChunk(id))
            ++frames;
        else if (id != tag("ix00") && id != tag("idx1") && id != tag("JUNK"))
            break;
        pos += 8 + padded(size);
    }
    return frames;
}

// The picture size and the codec as the header gives them three times and twice over: a file of
// ours whose copies disagree has a damaged header, and its frames would be read wrongly.
bool headerAgrees(const std::vector<std::uint8_t>& b, const OpenDmlScanner::Scan& s,
                  std::uint64_t at)
{
    const std::uint8_t* avih = &b[s.fields.avihPeriod - at];
    const std::uint8_t* strh = &b[s.fields.strhScale - 20 - at];
    const auto width = static_cast<std::uint32_t>(s.format.width);
    const auto height = static_cast<std::uint32_t>(s.format.height);
    const bool codec = s.format.handler == s.format.compression ||
                       (s.format.compression == 0 && s.format.handler == tag("DIB "));
    return codec && le32(avih + 32) == width && le32(avih + 36) == height &&
           le16(strh + 52) == width && le16(strh + 54) == height;
}

// Whether the bytes from pos to the end are only zeros (or holes): nothing was written there.
// Holes are skipped; more than 64 MiB of bytes to read is not looked through on the GUI thread
// (a file system that cannot tell holes), and counts as not known to be empty.
bool onlyZeros(int fd, std::uint64_t pos, std::uint64_t end)
{
    constexpr std::uint64_t MostRead = std::uint64_t(64) << 20;
    std::uint64_t read = 0;
    std::vector<std::uint8_t> block(64 * 1024);
    while (pos < end) {
        if (read > MostRead)
            return false;
        const off_t data = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
        if (data < 0)
            return errno == ENXIO; // a hole up to the end
        pos = std::max<std::uint64_t>(pos, static_cast<std::uint64_t>(data));
        if (pos >= end)
            return true;
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - pos));
        if (!readAt(fd, pos, block.data(), n))
            return false;
        read += n;
        if (std::any_of(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n),
                        [](std::uint8_t b) { return b != 0; }))
            return false;
        pos += n;
    }
    return true;
}

// The movi lists from pos on: frames and index chunks into s, past damage where the evidence
// says what is there; pos ends where nothing more can be read.
void walkMovi(int fd, std::uint64_t fileSize, OpenDmlScanner::Scan& s,
              OpenDmlIndexEvidence& evidence, std::uint64_t& pos)
{
    const std::uint32_t chunkId = s.format.chunkId();
    auto base = [&] { return s.segments.back().movi + 8; };
    // A chunk that ends at end can be trusted when something we know begins there.
    auto startsChunk = [&](std::uint64_t at) {
        if (at >= fileSize)
            return at == fileSize || at == fileSize + 1; // a pad byte may be missing at the end
        std::uint8_t h[12];
        if (at + 12 > fileSize || !readAt(fd, at, h, 12))
            return evidence.at(at) != nullptr;
        const std::uint32_t id = le32(h);
        return isFrameChunk(id) || id == tag("ix00") || id == tag("idx1") || id == tag("JUNK") ||
               (id == tag("RIFF") && le32(h + 8) == tag("AVIX")) ||
               (id == tag("LIST") && le32(h + 8) == tag("movi")) || evidence.at(at) != nullptr;
    };
    auto addFrame = [&](std::uint64_t at, std::uint32_t size) {
        Entry entry;
        entry.offset = at;
        entry.size = size;
        if (s.format.compression == tag("H264")) {
            std::uint8_t start[4096];
            const std::size_t n = std::min<std::size_t>(size, sizeof start);
            entry.keyFrame = readAt(fd, at + 8, start, n) && h264KeyFrame(start, n);
        }
        s.entries.back().push_back(entry);
        s.segments.back().frames++;
    };
    auto addChunk = [&](std::uint64_t at, std::uint64_t bytes, bool damaged) {
        IndexChunk chunk;
        chunk.offset = at;
        chunk.capacity = static_cast<std::uint32_t>((bytes - 8 - IndexHeaderBytes) / 8);
        chunk.segment = s.segments.size() - 1;
        std::optional<std::vector<Entry>> listed = evidence.readEntries(at, bytes);
        chunk.used =
            listed
                ? static_cast<std::uint32_t>(std::min<std::size_t>(listed->size(), chunk.capacity))
                : 0;
        s.chunks.push_back(chunk);
        s.listed.push_back(listed ? std::move(*listed) : std::vector<Entry>());
        s.chunkDamaged.push_back(damaged || !listed);
    };
    // The size the index gives a chunk when its header disagrees and only the index's leads on
    // to the next chunk; else the header's.
    auto trustedSize = [&](std::uint64_t headerEnd, std::uint64_t indexEnd) {
        return !startsChunk(headerEnd) && startsChunk(indexEnd) ? indexEnd : headerEnd;
    };

    // A chunk that, by its header, spans places the index knows in this segment is taken as its
    // header says unless a chunk the index lists is really there, its own header agreeing: then
    // the spanning size is the damaged one.
    auto fits = [&](std::uint64_t end) {
        int looked = 0;
        for (std::optional<std::uint64_t> next = evidence.nextIn(pos, base()); next && *next < end;
             next = evidence.nextIn(*next, base())) {
            // Damage lists a place or two wrongly; more than this is no chunk of ours.
            if (++looked > 64)
                return false;
            const OpenDmlIndexEvidence::Place* listed = evidence.at(*next);
            std::uint8_t h[8];
            if (!listed || *next + 8 > fileSize || !readAt(fd, *next, h, 8))
                continue;
            const bool there = listed->index ? le32(h) == tag("ix00") &&
                                                   8 + std::uint64_t(le32(h + 4)) == listed->size
                                             : isFrameChunk(le32(h)) && le32(h + 4) == listed->size;
            if (there)
                return false;
        }
        return true;
    };

    // Where the last chunk that could be read ends: a stretch passed over after it, which led to
    // nothing, belongs to what follows the frames, and is judged with it.
    std::uint64_t accepted = pos;
    std::uint32_t skipped = s.skipped;
    std::uint64_t skippedBytes = s.skippedBytes;
    bool jumped = false;
    while (pos + 8 <= fileSize) {
        if (!jumped) {
            accepted = pos;
            skipped = s.skipped;
            skippedBytes = s.skippedBytes;
        }
        jumped = false;
        std::uint8_t chunk[12];
        if (!readAt(fd, pos, chunk, 8))
            break;
        const std::uint32_t id = le32(chunk);
        const std::uint32_t size = le32(chunk + 4);
        const bool complete = pos + 8 + size <= fileSize;
        const OpenDmlIndexEvidence::Place* indexed = evidence.at(pos);
        if (id == tag("RIFF") || id == tag("LIST")) {
            if (pos + 12 <= fileSize && readAt(fd, pos + 8, chunk + 8, 4)) {
                const std::uint32_t type = le32(chunk + 8);
                if (id == tag("RIFF") && type == tag("AVIX") && s.segments.back().movi != 0) {
                    Segment segment;
                    segment.riff = pos;
                    s.segments.push_back(segment);
                    s.entries.emplace_back();
                    pos += 12;
                    continue;
                }
                if (id == tag("LIST") && type == tag("movi") && s.segments.back().movi == 0) {
                    s.segments.back().movi = pos;
                    pos += 12;
                    continue;
                }
            }
        } else if (s.segments.back().movi == 0) {
            // A new segment's movi list must come first.
        } else if (isFrameChunk(id) && complete) {
            std::uint64_t end = pos + 8 + padded(size);
            std::uint32_t length = size;
            if (indexed && !indexed->index && indexed->size != size &&
                pos + 8 + indexed->size <= fileSize) {
                end = trustedSize(end, pos + 8 + padded(indexed->size));
                if (end != pos + 8 + padded(size))
                    length = indexed->size;
            }
            if (fits(end)) {
                if (indexed && !indexed->index && indexed->size == length &&
                    (length != size || id != chunkId)) {
                    Entry restored;
                    restored.offset = pos;
                    restored.size = length;
                    s.restored.push_back(restored);
                }
                addFrame(pos, length);
                pos = end;
                continue;
            }
        } else if (id == tag("ix00") && complete && size >= IndexHeaderBytes &&
                   (size - IndexHeaderBytes) % 8 == 0) {
            std::uint64_t end = pos + 8 + size;
            if (indexed && indexed->index && indexed->size != 8 + size)
                end = trustedSize(end, pos + indexed->size);
            if (fits(end)) {
                addChunk(pos, end - pos, end != pos + 8 + size);
                pos = end;
                continue;
            }
        } else if ((id == tag("idx1") || id == tag("JUNK")) && complete) {
            if (const std::uint64_t end = pos + 8 + padded(size); fits(end)) {
                pos = end;
                continue;
            }
        }

        // A chunk header that is damaged, or the torn end. What the index puts right here is
        // taken as the index says, when the chunk after it is where it should be.
        if (indexed && (indexed->base == base() || (indexed->index && indexed->base == 0))) {
            const std::uint64_t end =
                indexed->index ? pos + indexed->size : pos + 8 + padded(indexed->size);
            // At the end of the file only a frame's pad byte may be missing, none of its data.
            const std::uint64_t dataEnd = indexed->index ? end : pos + 8 + indexed->size;
            if (dataEnd <= fileSize && startsChunk(end)) {
                if (indexed->index) {
                    addChunk(pos, indexed->size, true);
                } else {
                    Entry restored;
                    restored.offset = pos;
                    restored.size = indexed->size;
                    s.restored.push_back(restored);
                    addFrame(pos, indexed->size);
                }
                pos = end;
                continue;
            }
        }
        // Past the damage to the next place the index knows in this segment; the bytes between
        // stay as they are.
        if (const std::optional<std::uint64_t> next = evidence.nextIn(pos, base())) {
            ++s.skipped;
            s.skippedBytes += *next - pos;
            pos = *next;
            jumped = true;
            continue;
        }
        break;
    }
    if (!jumped) {
        accepted = std::min(pos, fileSize); // a pad byte may be missing at the end
    } else {
        s.skipped = skipped;
        s.skippedBytes = skippedBytes;
    }
    pos = accepted;
}

bool sameWalk(const OpenDmlScanner::Scan& a, const OpenDmlScanner::Scan& b)
{
    auto sameFrames = [](const std::vector<Entry>& x, const std::vector<Entry>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const Entry& l, const Entry& r) {
                              return l.offset == r.offset && l.size == r.size;
                          });
    };
    if (a.entries.size() != b.entries.size() || a.chunks.size() != b.chunks.size())
        return false;
    for (std::size_t k = 0; k < a.entries.size(); ++k)
        if (!sameFrames(a.entries[k], b.entries[k]))
            return false;
    for (std::size_t k = 0; k < a.chunks.size(); ++k)
        if (a.chunks[k].offset != b.chunks[k].offset)
            return false;
    return true;
}

// The header lists, up to and with the first movi list's header, into s; pos ends behind it.
// They were written once, in one piece, when the file was made: anything wrong in them is damage,
// told as the reason ("" when there is none). software tells whether our name was found.
std::string readHeader(int fd, std::uint64_t fileSize, OpenDmlScanner::Scan& s, bool& software,
                       std::uint64_t& pos)
{
    bool haveHeader = false;
    std::uint8_t head[12];
    if (fileSize < 12 || !readAt(fd, 0, head, 12) || le32(head) != tag("RIFF") ||
        le32(head + 8) != tag("AVI "))
        return "its RIFF header is damaged";
    pos = 12;
    for (;;) {
        std::uint8_t chunk[12];
        if (pos + 12 > fileSize || !readAt(fd, pos, chunk, 12))
            return "its header is incomplete";
        const std::uint32_t id = le32(chunk);
        const std::uint32_t size = le32(chunk + 4);
        const std::uint32_t type = le32(chunk + 8);
        if (id == tag("LIST") && type == tag("movi")) {
            if (!haveHeader || !software)
                return "its header is damaged";
            s.segments.emplace_back();
            s.entries.emplace_back();
            s.segments.back().movi = pos;
            pos += 12;
            return {};
        }
        if (pos + 8 + size > fileSize || size > (64u << 20))
            return "its header is damaged";
        if (id == tag("LIST") && (type == tag("hdrl") || type == tag("INFO"))) {
            std::vector<std::uint8_t> list(size);
            if (!readAt(fd, pos + 8, list.data(), size))
                return "its header cannot be read";
            if (type == tag("hdrl")) {
                if (haveHeader || !parseHeader(pos + 8, list, s) ||
                    !headerAgrees(list, s, pos + 8)) {
                    software = software || holdsOurName(fd, fileSize);
                    return "its header is damaged";
                }
                haveHeader = true;
            } else if (namesThisWriter(list)) {
                software = true;
            }
        } else if (id != tag("LIST") && id != tag("JUNK")) {
            return "its header is damaged";
        }
        pos += 8 + padded(size);
    }
}

// Where the frames after pos, which no index lists yet, end: complete chunks are passed (frames
// counted), a torn one, zeros or the end of the file end them. Nothing when what follows is none
// of these, which the walk would refuse.
std::optional<std::uint64_t> unindexedEnd(int fd, std::uint64_t fileSize, std::uint64_t pos,
                                          std::uint32_t& frames)
{
    // A crash leaves at most the frame being written and the index chunk ahead of it, or a
    // segment begun; more is left to the walk.
    for (int step = 0; step < 8; ++step) {
        if (pos + 8 > fileSize)
            return pos;
        std::uint8_t h[12] = {};
        if (!readAt(fd, pos, h,
                    static_cast<std::size_t>(std::min<std::uint64_t>(12, fileSize - pos))))
            return std::nullopt;
        const std::uint32_t id = le32(h);
        const std::uint64_t end = pos + 8 + padded(le32(h + 4));
        if (std::all_of(std::begin(h), std::end(h), [](std::uint8_t b) { return b == 0; }))
            return pos;
        if (id == tag("RIFF") && le32(h + 8) == tag("AVIX")) {
            pos += 12;
            continue;
        }
        if (id == tag("LIST") && le32(h + 8) == tag("movi")) {
            pos += 12;
            continue;
        }
        if (!isFrameChunk(id) && id != tag("ix00") && id != tag("idx1"))
            return std::nullopt;
        if (pos + 8 + le32(h + 4) > fileSize)
            return pos; // torn
        if (isFrameChunk(id))
            ++frames;
        pos = end;
    }
    return pos;
}

} // namespace

std::optional<OpenDmlScanner::Glance> OpenDmlScanner::glance(int fd, std::uint64_t fileSize)
{
    Scan s;
    bool software = false;
    std::uint64_t pos = 0;
    if (!readHeader(fd, fileSize, s, software, pos).empty())
        return std::nullopt;
    s.format.intraOnly = s.format.compression != tag("H264");
    Glance g;
    g.format = s.format;
    // The super index counts the frames of every index chunk but the last; the last one's own
    // count, and where its last frame ends.
    std::uint8_t used[4];
    if (!readAt(fd, s.fields.indxUsed, used, 4))
        return std::nullopt;
    const std::uint32_t chunks = std::min(le32(used), s.fields.indxCapacity);
    std::uint64_t end = pos;
    if (chunks > 0) {
        std::vector<std::uint8_t> entries(SuperIndexEntryBytes * chunks);
        if (!readAt(fd, s.fields.indxEntries, entries.data(), entries.size()))
            return std::nullopt;
        for (std::uint32_t k = 0; k + 1 < chunks; ++k)
            g.frames += le32(&entries[SuperIndexEntryBytes * k + SuperIndexDurationAt]);
        const std::uint8_t* last = &entries[SuperIndexEntryBytes * (chunks - 1)];
        const std::uint64_t offset = le32(last) | std::uint64_t(le32(last + 4)) << 32;
        const std::uint32_t size = le32(last + 8);
        if (offset >= fileSize || size > fileSize - offset)
            return std::nullopt;
        OpenDmlIndexEvidence index(fd, fileSize, s.format.chunkId());
        const std::optional<std::vector<Entry>> listed = index.readEntries(offset, size);
        if (!listed)
            return std::nullopt;
        g.frames += static_cast<std::uint32_t>(listed->size());
        end = offset + size;
        if (!listed->empty()) {
            const Entry& frame = listed->back();
            if (frame.offset + 8 + frame.size > fileSize) {
                // A frame cut short by the end of the file: the take-up cuts it off.
                g.frames -= 1;
                return g;
            }
            end = std::max(end, frame.offset + 8 + padded(frame.size));
        }
    }
    if (!unindexedEnd(fd, fileSize, end, g.frames))
        g.frames = 0; // to be kept aside
    return g;
}

std::optional<OpenDmlScanner::Scan> OpenDmlScanner::scan(int fd, std::uint64_t fileSize)
{
    Scan s;
    bool software = false;
    auto refuse = [&](const std::string& why) -> std::optional<Scan> {
        if (!software && !holdsOurName(fd, fileSize))
            return std::nullopt;
        s.refusal = why;
        for (const Segment& segment : s.segments)
            s.framesFound += segment.frames;
        if (s.framesFound == 0)
            s.framesFound = countFrames(fd, fileSize);
        return std::optional<Scan>(std::move(s));
    };

    std::uint64_t pos = 0;
    if (const std::string damaged = readHeader(fd, fileSize, s, software, pos); !damaged.empty())
        return refuse(damaged);

    OpenDmlIndexEvidence evidence(fd, fileSize, s.format.chunkId());
    evidence.readSuperIndex(s.fields);
    const Scan header = s;
    const std::uint64_t movi = pos;
    walkMovi(fd, fileSize, s, evidence, pos);
    // Where the index decided, the file as the repair leaves it (indexed as found) must read the
    // same again, or a later take-up would find other frames.
    if (s.skipped > 0 || !s.restored.empty() ||
        std::find(s.chunkDamaged.begin(), s.chunkDamaged.end(), true) != s.chunkDamaged.end()) {
        OpenDmlIndexEvidence found(fd, fileSize, s.format.chunkId());
        found.freeze();
        for (std::size_t k = 0; k < s.segments.size(); ++k)
            for (const Entry& entry : s.entries[k])
                found.add(entry.offset, {false, entry.size, s.segments[k].movi + 8});
        for (const IndexChunk& chunk : s.chunks)
            found.add(chunk.offset,
                      {true, static_cast<std::uint32_t>(indexChunkBytes(chunk.capacity)),
                       s.segments[chunk.segment].movi + 8});
        Scan again = header;
        std::uint64_t end = movi;
        walkMovi(fd, fileSize, again, found, end);
        if (!sameWalk(s, again) || end != pos)
            return refuse("its damage leaves more than one way to read it");
    }

    s.format.intraOnly = s.format.compression != tag("H264");
    // A segment begun when the file was cut off, before its movi list was complete.
    if (s.segments.size() > 1 && s.segments.back().movi == 0) {
        pos = s.segments.back().riff;
        s.segments.pop_back();
        s.entries.pop_back();
    }

    // What follows the last chunk is cut off by the take-up: it must be a write cut short (a
    // chunk header whose chunk would end past the end of the file: a frame, an index chunk, or
    // the old index a completion was writing), or nothing ever written.
    if (pos + 8 <= fileSize) {
        std::uint8_t h[12] = {};
        const std::uint64_t tail = fileSize - pos;
        (void)readAt(fd, pos, h, static_cast<std::size_t>(std::min<std::uint64_t>(tail, 12)));
        const std::uint32_t id = le32(h);
        const bool tornChunk = (isFrameChunk(id) || id == tag("ix00") || id == tag("idx1")) &&
                               pos + 8 + le32(h + 4) > fileSize && le32(h + 4) <= MaxChunkBytes;
        const bool tornSegment = id == tag("RIFF") && tail < 24;
        if (!tornChunk && !tornSegment && !onlyZeros(fd, pos, fileSize))
            return refuse("it holds " + std::to_string(tail) +
                          " bytes after its last readable frame that are not a torn end");
    }
    return s;
}

} // namespace avicap
