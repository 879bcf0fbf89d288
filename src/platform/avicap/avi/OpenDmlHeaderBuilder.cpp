// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/avi/OpenDmlHeaderBuilder.h"

#include "platform/avicap/avi/FrameTimeChunk.h"
#include "platform/avicap/avi/LittleEndianBytes.h"

#include <algorithm>
#include <numeric>

namespace avicap {

using namespace odml;

namespace {

// The size of an uncompressed frame, the largest a frame of this picture size is expected to be.
std::uint64_t rawImageBytes(const AviStreamFormat& format)
{
    return std::uint64_t((format.width * 3 + 3) & ~3) * format.height;
}

} // namespace

OpenDmlHeaderBuilder::Rate OpenDmlHeaderBuilder::headerRate(std::uint32_t microSecPerFrame,
                                                            std::uint32_t playbackRate)
{
    if (playbackRate > 0)
        return {(1000000u + playbackRate / 2) / playbackRate, 1, playbackRate};
    const std::uint32_t scale = std::max<std::uint32_t>(1, microSecPerFrame);
    const std::uint32_t divisor = std::gcd(scale, 1000000u);
    return {microSecPerFrame, scale / divisor, 1000000u / divisor};
}

std::uint32_t OpenDmlHeaderBuilder::superIndexCapacity(const AviStreamFormat& format,
                                                       std::uint32_t maxFrames,
                                                       std::uint64_t segmentBytes,
                                                       std::uint32_t indexEntries)
{
    // An index chunk each indexEntries frames, and one more for each segment at the size of an
    // uncompressed frame with its time.
    const std::uint64_t rawFrame = rawImageBytes(format) + 8 + odml::TimeChunkBytes;
    const std::uint64_t frames = std::max<std::uint32_t>(maxFrames, 1);
    const std::uint64_t entries = std::max<std::uint32_t>(indexEntries, 1);
    const std::uint64_t chunks = (frames + entries - 1) / entries;
    const std::uint64_t estimated = (frames * rawFrame) / segmentBytes + 2 + chunks + 2;
    // Where few such frames fit a segment, the room each one leaves adds up to more segments than
    // the bytes say, and each starts a chunk of its own. A segment past the first holds at least
    // the frames that fit after its header and first chunk, each with its share of the chunks,
    // and always one.
    const std::uint64_t chunkBytes = indexChunkBytes(static_cast<std::uint32_t>(entries));
    const std::uint64_t fixed = nextSegment().size() + chunkBytes;
    const std::uint64_t room = segmentBytes > fixed ? segmentBytes - fixed : 0;
    const std::uint64_t perSegment =
        std::max<std::uint64_t>(1, room * entries / (rawFrame * entries + chunkBytes));
    const std::uint64_t segments = 1 + (frames + perSegment - 1) / perSegment;
    const std::uint64_t needed = std::max(estimated, segments + chunks + 2);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(needed, 4, 65536));
}

std::vector<std::uint8_t> OpenDmlHeaderBuilder::header(const AviStreamFormat& format,
                                                       const Rate& rate,
                                                       std::uint32_t superIndexCapacity,
                                                       HeaderFields& f, Segment& first)
{
    const std::uint32_t capacity = superIndexCapacity;
    LittleEndianBytes h;
    h.fourcc("RIFF");
    h.u32(0);
    h.fourcc("AVI ");
    const std::size_t hdrl = h.list("hdrl");
    h.fourcc("avih");
    h.u32(56);
    f.avihPeriod = h.u32(rate.period);
    h.u32(0); // dwMaxBytesPerSec
    h.u32(0); // dwPaddingGranularity
    h.u32(AvifHasIndex | AvifIsInterleaved | AvifTrustCkType);
    f.avihTotal = h.u32(0); // frames in the first segment, as OpenDML has it
    h.u32(0);               // dwInitialFrames
    h.u32(1);               // dwStreams
    f.avihBuffer = h.u32(0);
    h.u32(static_cast<std::uint32_t>(format.width));
    h.u32(static_cast<std::uint32_t>(format.height));
    h.zeros(16);

    const std::size_t strl = h.list("strl");
    h.fourcc("strh");
    h.u32(56);
    h.fourcc("vids");
    h.u32(format.handler);
    h.u32(0); // dwFlags
    h.u16(0); // wPriority
    h.u16(0); // wLanguage
    h.u32(0); // dwInitialFrames
    f.strhScale = h.u32(rate.scale);
    f.strhRate = h.u32(rate.rate);
    h.u32(0);                // dwStart
    f.strhLength = h.u32(0); // frames in the whole file
    f.strhBuffer = h.u32(0);
    h.u32(0xFFFFFFFFu); // dwQuality: the driver's default
    h.u32(0);           // dwSampleSize: frames vary in size
    h.u16(0);
    h.u16(0);
    h.u16(static_cast<std::uint16_t>(format.width));
    h.u16(static_cast<std::uint16_t>(format.height));

    const std::uint32_t bitmapBytes = 40 + static_cast<std::uint32_t>(format.extradata.size());
    h.fourcc("strf");
    h.u32(bitmapBytes);
    h.u32(bitmapBytes); // biSize covers the codec's private data, as ffmpeg writes it
    h.u32(static_cast<std::uint32_t>(format.width));
    h.u32(static_cast<std::uint32_t>(format.height)); // positive: DIB rows bottom-up
    h.u16(1);
    h.u16(format.bitCount);
    h.u32(format.compression);
    h.u32(static_cast<std::uint32_t>(rawImageBytes(format)));
    h.zeros(16);
    h.bytes(format.extradata.data(), format.extradata.size());
    if (bitmapBytes & 1)
        h.u8(0);

    h.fourcc("indx");
    h.u32(static_cast<std::uint32_t>(IndexHeaderBytes + SuperIndexEntryBytes * capacity));
    h.u16(4); // wLongsPerEntry
    h.u8(0);  // bIndexSubType
    h.u8(0);  // bIndexType: AVI_INDEX_OF_INDEXES
    f.indxUsed = h.u32(0);
    h.u32(format.chunkId());
    h.zeros(12);
    f.indxEntries = h.size();
    f.indxCapacity = capacity;
    h.zeros(SuperIndexEntryBytes * capacity);
    h.endList(strl);

    const std::size_t odml = h.list("odml");
    h.fourcc("dmlh");
    h.u32(248);
    f.dmlhTotal = h.u32(0);
    h.zeros(244);
    h.endList(odml);
    h.endList(hdrl);

    const std::size_t info = h.list("INFO");
    h.fourcc("ISFT");
    h.u32(sizeof SoftwareName);
    h.bytes(SoftwareName, sizeof SoftwareName);
    if (sizeof SoftwareName & 1)
        h.u8(0);
    h.endList(info);

    first = Segment{};
    first.movi = h.size();
    h.list("movi");
    h.set32(4, OpenRiffSize);
    h.set32(first.movi + 4, 4);
    return h.data();
}

std::vector<std::uint8_t> OpenDmlHeaderBuilder::indexChunk(std::uint32_t chunkId,
                                                           std::uint64_t base,
                                                           const IndexChunk& chunk,
                                                           const std::vector<Entry>& entries)
{
    LittleEndianBytes b;
    b.fourcc("ix00");
    b.u32(static_cast<std::uint32_t>(indexChunkBytes(chunk.capacity) - 8));
    b.u16(2); // wLongsPerEntry
    b.u8(0);  // bIndexSubType
    b.u8(1);  // bIndexType: AVI_INDEX_OF_CHUNKS
    b.u32(static_cast<std::uint32_t>(entries.size()));
    b.u32(chunkId);
    b.u64(base);
    b.u32(0);
    for (const Entry& e : entries) {
        const std::array<std::uint8_t, 8> entry = indexEntry(base, e);
        b.bytes(entry.data(), entry.size());
    }
    b.zeros(8 * (chunk.capacity - entries.size()));
    return b.data();
}

std::array<std::uint8_t, 8> OpenDmlHeaderBuilder::indexEntry(std::uint64_t base, const Entry& e)
{
    // Offsets count from base to the frame's data, past its chunk header.
    const std::uint32_t fields[2] = {static_cast<std::uint32_t>(e.offset + 8 - base),
                                     e.size | (e.keyFrame ? 0 : NotKeyFrameBit)};
    std::array<std::uint8_t, 8> bytes{};
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(fields[i / 4] >> (8 * (i % 4)));
    return bytes;
}

std::vector<std::uint8_t> OpenDmlHeaderBuilder::superIndexEntry(const IndexChunk& chunk)
{
    LittleEndianBytes entry;
    entry.u64(chunk.offset);
    entry.u32(static_cast<std::uint32_t>(indexChunkBytes(chunk.capacity)));
    entry.u32(chunk.used); // dwDuration: frames
    return entry.data();
}

std::vector<std::uint8_t> OpenDmlHeaderBuilder::oldIndex(std::uint32_t chunkId, std::uint64_t base,
                                                         const std::vector<Entry>& entries)
{
    LittleEndianBytes b;
    b.fourcc("idx1");
    b.u32(static_cast<std::uint32_t>(16 * entries.size()));
    for (const Entry& e : entries) {
        b.u32(chunkId);
        b.u32(e.keyFrame ? AviifKeyFrame : 0);
        b.u32(static_cast<std::uint32_t>(e.offset - base));
        b.u32(e.size);
    }
    return b.data();
}

std::vector<std::uint8_t> OpenDmlHeaderBuilder::nextSegment()
{
    LittleEndianBytes h;
    h.fourcc("RIFF");
    h.u32(4 + 12);
    h.fourcc("AVIX");
    h.fourcc("LIST");
    h.u32(4);
    h.fourcc("movi");
    return h.data();
}

std::array<std::uint8_t, 8> OpenDmlHeaderBuilder::chunkHeader(std::uint32_t id, std::uint32_t size)
{
    std::array<std::uint8_t, 8> header{};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(id >> (8 * i));
        header[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    return header;
}

} // namespace avicap
