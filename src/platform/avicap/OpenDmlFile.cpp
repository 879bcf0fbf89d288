// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/OpenDmlFile.h"

#include "platform/avicap/DiskSync.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <numeric>

namespace avicap {

namespace {

// Writes an AVI file that grows frame by frame and stays playable, and reopens such a file after
// an interruption. create() writes the header with room for the super index, appendFrame() adds a
// frame and patches sizes, counts and indexes in place, and finish() closes the last segment. For
// an existing file, examine() plans with scan() what to cut and patch, and repair() carries that
// out before the first change. They share m_end, where the next chunk goes; append() writes there
// but leaves moving it to its callers. closeSegment() starts another RIFF when one would grow too
// large.
constexpr std::uint32_t tag(const char (&s)[5])
{
    return makeFourcc(s[0], s[1], s[2], s[3]);
}

constexpr std::uint32_t AvifHasIndex = 0x10;
constexpr std::uint32_t AvifIsInterleaved = 0x100;
constexpr std::uint32_t AvifTrustCkType = 0x800;
constexpr std::uint32_t AviifKeyFrame = 0x10;
constexpr std::uint32_t NotKeyFrameBit = 0x80000000u;
constexpr std::size_t SuperIndexEntryBytes = 16;
constexpr std::size_t IndexHeaderBytes = 24;
constexpr std::uint32_t MaxChunkBytes = 0x7FFFFFF0u; // ix00 keeps the key-frame flag in bit 31
// Marks the files whose layout this class knows, so that only they are appended to in place.
constexpr char SoftwareName[] = "lapsecam";

// Little-endian bytes with the positions of the fields that are patched later.
class Bytes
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
    void fourcc(const char (&s)[5]) { u32(tag(s)); }
    void zeros(std::size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    void bytes(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
    }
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
        set32(sizeAt, static_cast<std::uint32_t>(m_bytes.size() - sizeAt - 4));
    }
    std::size_t size() const { return m_bytes.size(); }
    const std::vector<std::uint8_t>& data() const { return m_bytes; }
    std::vector<std::uint8_t>& data() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

std::uint32_t le32(const std::uint8_t* p)
{
    // The bytes are widened before the shift: as an int, a top byte of 0x80 or more shifted by 24
    // would run into the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint64_t padded(std::uint64_t size)
{
    // RIFF chunks start at even offsets, while the size field leaves the pad byte out: a size of 5
    // takes up 6 bytes, a size of 6 stays 6.
    return size + (size & 1);
}

bool readAt(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        // pread() may return less than asked, so the loop goes on from where it stopped. Reaching
        // the end of the file early counts as failure, and the buffer may then be partly filled.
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

bool isFrameChunk(std::uint32_t id)
{
    return id == tag("00dc") || id == tag("00db");
}

// An H.264 access unit in Annex B form is a key frame when it holds an IDR slice.
bool h264KeyFrame(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            // The low five bits of the byte after the start code are the NAL unit type. 0x65 gives
            // 5, an IDR slice; 0x41 gives 1, a slice of another picture; 0x67 gives 7, a parameter
            // set, after which the search goes on.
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

struct HeaderRate
{
    std::uint32_t period = 0; // avih.dwMicroSecPerFrame
    std::uint32_t scale = 0;  // strh.dwScale / dwRate seconds a frame
    std::uint32_t rate = 0;
};

// A playback rate wins over the recording interval, and its period is rounded to whole
// microseconds: 30 gives 33333 and 1/30. Otherwise the interval is reduced to its lowest terms:
// 40000 gives 1/25 and 1500000 gives 3/2. An interval of 0 is kept as the period, but the scale
// becomes 1, so no zero scale is written.
HeaderRate headerRate(std::uint32_t microSecPerFrame, std::uint32_t playbackRate)
{
    if (playbackRate > 0)
        return {(1000000u + playbackRate / 2) / playbackRate, 1, playbackRate};
    const std::uint32_t scale = std::max<std::uint32_t>(1, microSecPerFrame);
    const std::uint32_t divisor = std::gcd(scale, 1000000u);
    return {microSecPerFrame, scale / divisor, 1000000u / divisor};
}

// Whole size of an ix00 chunk on disk, its tag and size included: room for 256 frames takes 8 + 24
// + 2048 = 2080 bytes. The result is even, so these chunks need no pad byte.
std::uint64_t indexChunkBytes(std::uint32_t capacity)
{
    return 8 + IndexHeaderBytes + 8 * std::uint64_t(capacity);
}

} // namespace

// What scan() gathers in one pass. segments and entries grow together, so the same index names a
// segment in both, and IndexChunk::segment refers to it as well.
struct OpenDmlFile::Scan
{
    AviStreamFormat format;
    std::uint32_t microSecPerFrame = 0;
    Fields fields;
    std::vector<Segment> segments;
    std::vector<std::vector<Entry>> entries; // per segment
    std::vector<IndexChunk> chunks;          // well-formed ix00 chunks, in file order
    std::uint32_t scale = 0, rate = 0;
    bool software = false;
    bool haveHeader = false;
};

// What examine found to be cut off and patched.
struct OpenDmlFile::Repair
{
    std::vector<IndexChunk> chunks;        // within what is kept
    std::vector<std::vector<Entry>> taken; // the frames each chunk takes
    std::vector<Entry> leftOver;           // frames no chunk has room for: a chunk of their own
    std::size_t open = 0;                  // the segment that goes on
};

OpenDmlFile::~OpenDmlFile() = default;

// file is set only once the header is written. The sizes given in options are brought into range
// first, so a segment limit below 4096 bytes becomes 4096 and an index chunk holds at least one
// frame.
Result OpenDmlFile::create(win::UniqueFd fd, const std::string& path, const AviStreamFormat& format,
                           const Options& options, std::unique_ptr<OpenDmlFile>& file)
{
    std::unique_ptr<OpenDmlFile> self(new OpenDmlFile);
    self->m_fd = std::move(fd);
    self->m_path = path;
    self->m_format = format;
    const HeaderRate given = headerRate(options.microSecPerFrame, options.playbackRate);
    self->m_microSecPerFrame = given.period;
    self->m_scale = given.scale;
    self->m_rate = given.rate;
    self->m_segmentBytes = std::max<std::uint64_t>(options.segmentBytes, 4096);
    self->m_indexEntries = std::clamp<std::uint32_t>(options.indexEntries, 1, 65536);

    // Enough super index entries for the frame bound: an index chunk each m_indexEntries frames,
    // and one more for each segment at the size of an uncompressed frame, the largest a frame of
    // this picture size is expected to be.
    const std::uint64_t rawFrame = std::uint64_t((format.width * 3 + 3) & ~3) * format.height + 8;
    const std::uint64_t maxFrames = std::max<std::uint32_t>(options.maxFrames, 1);
    // For 640x480, 1000 frames, 1 GiB segments and 256 entries a chunk, the raw frame is 921608
    // bytes, the first quotient is 0 and the second 4, so 0 + 2 + 4 + 2 = 8 entries are reserved.
    // The room is fixed from here on: appendFrame() refuses a frame that would need another entry.
    const std::uint64_t needed = (maxFrames * rawFrame) / self->m_segmentBytes + 2 +
                                 (maxFrames + self->m_indexEntries - 1) / self->m_indexEntries + 2;
    const std::uint32_t capacity =
        static_cast<std::uint32_t>(std::clamp<std::uint64_t>(needed, 4, 65536));
    const std::uint32_t scale = given.scale;
    const std::uint32_t rate = given.rate;
    const std::uint32_t chunkId = format.chunkId();
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(rawFrame - 8);

    Bytes h;
    // The header is written at offset 0, so positions in h are file offsets too and can be kept
    // for patching later.
    Fields& f = self->m_fields;
    h.fourcc("RIFF");
    h.u32(0);
    h.fourcc("AVI ");
    const std::size_t hdrl = h.list("hdrl");
    h.fourcc("avih");
    h.u32(56);
    f.avihPeriod = h.u32(given.period);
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
    f.strhScale = h.u32(scale);
    f.strhRate = h.u32(rate);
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
    h.u32(imageBytes);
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
    h.u32(chunkId);
    h.zeros(12);
    f.indxEntries = h.size();
    f.indxCapacity = capacity;
    // Reserved as zeros so that later entries can be patched in without moving the frames behind
    // them.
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

    // The first segment starts at the file's own RIFF, and its frame list is left open: its size
    // covers just the type so far and grows as patchOpenSegment() rewrites it.
    Segment first;
    first.riff = 0;
    first.movi = h.size();
    h.list("movi");
    self->m_end = h.size();
    self->m_segments.push_back(first);
    h.set32(4, static_cast<std::uint32_t>(h.size() - 8));
    h.set32(first.movi + 4, 4);

    // If the header cannot be written whole, the file is emptied so that no partial header stays
    // behind.
    if (Result written = self->writeAt(0, {{h.data().data(), h.size()}}, "Cannot write the header");
        !written) {
        (void)::ftruncate(self->m_fd.get(), 0);
        return written;
    }
    file = std::move(self);
    return Result::success();
}

// Reads the file from the front and collects what is usable. A false return means a file this
// class does not continue; leaving the loop early just ends the readable part, and what was
// gathered up to there still counts. After an interruption the last chunk may well be torn, so
// that is a normal way out.
bool OpenDmlFile::scan(int fd, std::uint64_t fileSize, Scan& s)
{
    std::uint8_t head[12];
    if (fileSize < 12 || !readAt(fd, 0, head, 12) || le32(head) != tag("RIFF") ||
        le32(head + 8) != tag("AVI "))
        return false;

    // The header list: written once when the file was made, so its sizes can be trusted.
    auto parseHeader = [&](std::uint64_t at, const std::vector<std::uint8_t>& b) -> bool {
        bool haveAvih = false, haveStrh = false, haveStrf = false, haveIndx = false,
             haveDmlh = false;
        int streams = 0;
        // Our header nests two lists deep; a bound keeps a crafted file from exhausting the stack.
        constexpr int MaxListDepth = 4;
        // Visits the chunks between pos and end and enters nested lists, noting the file offsets
        // of the fields patched later. A chunk reaching past its list makes the whole header
        // invalid.
        std::function<bool(std::size_t, std::size_t, int)> walk =
            [&](std::size_t pos, std::size_t end, int depth) -> bool {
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
                    // biSize covers the codec's private data too, so what lies past the 40 fixed
                    // bytes is that data; the chunk's size caps it so that no read goes beyond.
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
                    s.fields.indxCapacity = static_cast<std::uint32_t>((size - IndexHeaderBytes) /
                                                                       SuperIndexEntryBytes);
                    haveIndx = true;
                } else if (id == tag("dmlh") && size >= 4) {
                    s.fields.dmlhTotal = at + data;
                    haveDmlh = true;
                }
                pos = data + padded(size);
            }
            return true;
        };
        // The list's first four bytes are its type, so its chunks begin at 4. Each of the five
        // headers has to be there, since each holds offsets or format fields used later.
        return walk(4, b.size(), 0) && haveAvih && haveStrh && haveStrf && haveIndx && haveDmlh;
    };

    std::uint64_t pos = 12;
    while (pos + 8 <= fileSize) {
        std::uint8_t chunk[12];
        if (!readAt(fd, pos, chunk, 8))
            break;
        const std::uint32_t id = le32(chunk);
        const std::uint32_t size = le32(chunk + 4);
        const bool complete = pos + 8 + size <= fileSize;
        if (id == tag("RIFF") || id == tag("LIST")) {
            if (pos + 12 > fileSize || !readAt(fd, pos + 8, chunk + 8, 4))
                break;
            const std::uint32_t type = le32(chunk + 8);
            // RIFF and movi are entered by stepping over their 12 header bytes, and their sizes
            // are not relied on: an interruption can leave those behind the real end.
            if (id == tag("RIFF")) {
                if (type != tag("AVIX") || !s.haveHeader)
                    break;
                Segment segment;
                segment.riff = pos;
                s.segments.push_back(segment);
                s.entries.emplace_back();
                pos += 12;
                continue;
            }
            if (type == tag("movi")) {
                if (!s.haveHeader)
                    break;
                // The first frame list belongs to the RIFF at offset 0, whose segment is made
                // here; a later one must follow an AVIX header. A second list in one segment ends
                // the readable part.
                if (s.segments.empty()) {
                    s.segments.emplace_back();
                    s.entries.emplace_back();
                } else if (s.segments.back().movi != 0) {
                    break;
                }
                s.segments.back().movi = pos;
                pos += 12;
                continue;
            }
            if (!complete || size > (64u << 20))
                break;
            if (type == tag("hdrl") || type == tag("INFO")) {
                std::vector<std::uint8_t> list(size);
                if (!readAt(fd, pos + 8, list.data(), size))
                    break;
                if (type == tag("hdrl")) {
                    if (s.haveHeader || !parseHeader(pos + 8, list))
                        return false;
                    s.haveHeader = true;
                } else if (s.segments.empty()) {
                    // INFO: ISFT with our name, where we write it: before the frames, which is
                    // what a resume keeps
                    for (std::size_t p = 4; p + 8 <= list.size();) {
                        const std::uint32_t sub = le32(&list[p]);
                        const std::uint32_t subSize = le32(&list[p + 4]);
                        if (p + 8 + subSize > list.size())
                            break;
                        if (sub == tag("ISFT") && subSize >= sizeof SoftwareName - 1 &&
                            std::memcmp(&list[p + 8], SoftwareName, sizeof SoftwareName - 1) == 0)
                            s.software = true;
                        p += 8 + padded(subSize);
                    }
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
            if (s.format.compression == tag("H264")) {
                // Key frames are recognised from the first 4096 bytes, so the parameter sets ahead
                // of the slice have to fit in there. A frame whose slice lies further in counts as
                // not a key frame.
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
            // An index chunk is noted only when its header has the form indexChunk() writes: two
            // longs an entry, type 1 and this stream's chunk id. One that differs is stepped over
            // like idx1 and JUNK. The capacity comes from the chunk's size, and the stored count
            // is capped by it.
            if (id == tag("ix00") && !s.segments.empty() && s.segments.back().movi != 0 &&
                size >= IndexHeaderBytes && (size - IndexHeaderBytes) % 8 == 0 &&
                readAt(fd, pos + 8, ix, sizeof ix) && le16(ix) == 2 && ix[3] == 1 &&
                le32(ix + 8) == s.format.chunkId()) {
                IndexChunk chunk;
                chunk.offset = pos;
                chunk.capacity = (size - IndexHeaderBytes) / 8;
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
    return s.haveHeader && s.software && !s.segments.empty() && s.segments.front().movi != 0;
}

// Works out how the file would be continued and writes nothing. A success that leaves file null
// means the file is not one to continue; fd is taken over only at the very end, so until then the
// caller still owns it.
Result OpenDmlFile::examine(win::UniqueFd& fd, const std::string& path, std::uint64_t segmentBytes,
                            std::unique_ptr<OpenDmlFile>& file)
{
    file.reset();
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0)
        return errnoFailure("Cannot read " + path, errno);
    Scan s;
    if (!scan(fd.get(), static_cast<std::uint64_t>(info.st_size), s))
        return Result::success();

    // The segment holding the last complete frame is open again; what follows it is dropped.
    std::size_t open = 0;
    for (std::size_t i = 0; i < s.segments.size(); ++i)
        if (s.segments[i].frames > 0)
            open = i;
    if (s.segments[open].movi == 0)
        return Result::success();
    std::unique_ptr<OpenDmlFile> self(new OpenDmlFile);
    self->m_path = path;
    self->m_format = s.format;
    self->m_microSecPerFrame = s.microSecPerFrame;
    self->m_scale = s.scale;
    self->m_rate = s.rate;
    self->m_segmentBytes = std::max<std::uint64_t>(segmentBytes, 4096);
    self->m_fields = s.fields;
    self->m_segments.assign(s.segments.begin(), s.segments.begin() + open + 1);
    self->m_entries = std::move(s.entries[open]);
    for (const Segment& segment : self->m_segments)
        self->m_totalFrames += segment.frames;
    for (const auto& entries : s.entries)
        for (const Entry& entry : entries)
            self->m_maxChunk = std::max(self->m_maxChunk, entry.size);
    // Without frames, the next chunk goes right behind the 12 bytes of the movi list header.
    // Otherwise the end is the last frame's, pad byte included, even when that byte is missing
    // from the file.
    if (self->m_entries.empty()) {
        self->m_end = self->m_segments.back().movi + 12;
    } else {
        const Entry& e = self->m_entries.back();
        self->m_end = e.offset + 8 + padded(e.size);
    }

    // The index chunks within what is kept take the kept frames again, in order, each as many as
    // it has room for. Frames left over in the open segment (a file of the older layout, whose
    // index followed the frames and goes with the torn end) get a chunk of their own at the end;
    // anywhere else they mean a layout this class did not make.
    std::vector<IndexChunk> chunks;
    for (const IndexChunk& c : s.chunks)
        if (c.segment <= open && c.offset + indexChunkBytes(c.capacity) <= self->m_end)
            chunks.push_back(c);
    auto repair = std::make_unique<Repair>();
    std::vector<std::vector<Entry>>& taken = repair->taken;
    std::vector<Entry>& leftOver = repair->leftOver;
    taken.resize(chunks.size());
    for (std::size_t segment = 0, k = 0; segment <= open; ++segment) {
        const std::vector<Entry>& frames = segment == open ? self->m_entries : s.entries[segment];
        std::size_t next = 0;
        for (; k < chunks.size() && chunks[k].segment == segment; ++k) {
            // Six frames and two chunks with room for four give four to the first and two to the
            // second. A chunk may end up with none once the frames run out.
            const std::size_t n = std::min<std::size_t>(chunks[k].capacity, frames.size() - next);
            taken[k].assign(frames.begin() + next, frames.begin() + next + n);
            next += n;
        }
        if (next < frames.size()) {
            if (segment != open)
                return Result::success();
            leftOver.assign(frames.begin() + next, frames.end());
        }
    }
    if (chunks.size() + (leftOver.empty() ? 0 : 1) > self->m_fields.indxCapacity)
        return Result::success(); // not a layout this class made

    repair->chunks = std::move(chunks);
    repair->open = open;
    self->m_repair = std::move(repair);
    self->m_fd = std::move(fd);
    file = std::move(self);
    return Result::success();
}

Result OpenDmlFile::repair()
{
    if (!m_repair)
        return Result::success();
    // Taken out first, so the plan runs at most once and a later call returns at once.
    const std::unique_ptr<Repair> plan = std::move(m_repair);
    std::vector<IndexChunk>& chunks = plan->chunks;
    const std::vector<std::vector<Entry>>& taken = plan->taken;
    const std::vector<Entry>& leftOver = plan->leftOver;
    const std::size_t open = plan->open;
    // Cuts off a torn chunk and what followed the frames; a missing pad byte comes back as a zero.
    if (::ftruncate(m_fd.get(), static_cast<off_t>(m_end)) != 0)
        return errnoFailure("Cannot repair " + m_path, errno);
    Result patched = Result::success();
    for (std::size_t k = 0; patched && k < chunks.size(); ++k) {
        // Chunks of the open segment are rewritten in any case, since their entries may not match
        // the frames found; in a closed segment a matching count is enough to leave a chunk as it
        // is.
        if (chunks[k].segment == open || chunks[k].used != taken[k].size()) {
            chunks[k].used = static_cast<std::uint32_t>(taken[k].size());
            const std::vector<std::uint8_t> bytes = indexChunk(chunks[k], taken[k]);
            patched = writeAt(chunks[k].offset, {{bytes.data(), bytes.size()}},
                              "Cannot repair the index");
        }
    }
    m_chunks = std::move(chunks);
    if (patched && !leftOver.empty()) {
        IndexChunk chunk;
        chunk.offset = m_end;
        // Room for the left-over frames plus a regular chunk's worth, so the frames recorded next
        // go into the same chunk: 300 left over and 256 regular entries make 556.
        chunk.capacity = static_cast<std::uint32_t>(
            std::min<std::size_t>(leftOver.size() + m_indexEntries, MaxChunkBytes / 8));
        chunk.used = static_cast<std::uint32_t>(leftOver.size());
        chunk.segment = open;
        const std::vector<std::uint8_t> bytes = indexChunk(chunk, leftOver);
        patched = append({{bytes.data(), bytes.size()}}, "Cannot repair the index");
        if (patched) {
            m_end += bytes.size();
            m_chunks.push_back(chunk);
        }
    }
    for (std::size_t k = 0; patched && k < m_chunks.size(); ++k)
        patched = patchSuperIndexEntry(k);
    if (patched)
        patched = patch32(m_fields.indxUsed, static_cast<std::uint32_t>(m_chunks.size()));
    if (patched)
        patched = patchOpenSegment();
    return patched;
}

Result OpenDmlFile::resume(win::UniqueFd& fd, const std::string& path, std::uint64_t segmentBytes,
                           std::unique_ptr<OpenDmlFile>& file)
{
    if (Result examined = examine(fd, path, segmentBytes, file); !examined || !file)
        return examined;
    // On failure the descriptor goes back to the caller, who handed it over by reference and may
    // still want to use it.
    if (Result repaired = file->repair(); !repaired) {
        fd = std::move(file->m_fd);
        file.reset();
        return repaired;
    }
    return Result::success();
}

// Writes the parts one behind another from offset and does not return success until the last byte
// is out. Empty parts are left out, so callers can pass an absent index or pad byte without a case
// of their own.
Result OpenDmlFile::writeAt(std::uint64_t offset,
                            const std::vector<std::pair<const void*, std::size_t>>& parts,
                            const char* what)
{
    std::vector<iovec> iov;
    iov.reserve(parts.size());
    for (const auto& [data, size] : parts)
        if (size > 0)
            iov.push_back(iovec{const_cast<void*>(data), size});
    std::size_t first = 0;
    while (first < iov.size()) {
        const ssize_t n =
            ::pwritev(m_fd.get(), iov.data() + first,
                      static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX)),
                      static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errnoFailure(std::string(what) + " to " + m_path, errno);
        }
        offset += static_cast<std::uint64_t>(n);
        std::size_t done = static_cast<std::size_t>(n);
        // After a short write the finished parts are passed over and the next is trimmed. With
        // parts of 8 and 100 bytes and 50 written, the first is done and the second goes on 42
        // bytes in, with 58 left.
        while (first < iov.size() && done >= iov[first].iov_len) {
            done -= iov[first].iov_len;
            ++first;
        }
        if (first < iov.size()) {
            iov[first].iov_base = static_cast<std::uint8_t*>(iov[first].iov_base) + done;
            iov[first].iov_len -= done;
        }
    }
    return Result::success();
}

Result OpenDmlFile::append(const std::vector<std::pair<const void*, std::size_t>>& parts,
                           const char* what)
{
    Result written = writeAt(m_end, parts, what);
    if (!written) {
        // Whatever part did reach the file goes again, so it ends at its last complete frame.
        const int saved = errno;
        (void)::ftruncate(m_fd.get(), static_cast<off_t>(m_end));
        errno = saved;
    }
    return written;
}

Result OpenDmlFile::patch32(std::uint64_t offset, std::uint32_t value)
{
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return writeAt(offset, {{bytes, 4}}, "Cannot update the header");
}

// Lets the file be read up to m_end as it stands: the open RIFF and its movi list get their sizes,
// then the frame counts follow. A size leaves out its own 8 header bytes, so a segment at 0 ending
// at 5000 gets 4992.
Result OpenDmlFile::patchOpenSegment()
{
    const Segment& open = m_segments.back();
    Result r = patch32(open.riff + 4, static_cast<std::uint32_t>(m_end - open.riff - 8));
    if (r)
        r = patch32(open.movi + 4, static_cast<std::uint32_t>(m_end - open.movi - 8));
    if (r)
        r = patchFrameCounts();
    return r;
}

// The stream's length and the OpenDML total count every frame; the main header only those of
// the first RIFF, as players that know no OpenDML read it.
Result OpenDmlFile::patchFrameCounts()
{
    Result r = patch32(m_fields.strhLength, m_totalFrames);
    if (r)
        r = patch32(m_fields.dmlhTotal, m_totalFrames);
    if (r)
        r = patch32(m_fields.avihTotal, m_segments.front().frames);
    return r;
}

// The chunk's size is written with its 8 header bytes, and the frame count is the one in memory,
// so the entry needs writing again once the chunk has taken more frames.
Result OpenDmlFile::patchSuperIndexEntry(std::size_t chunk)
{
    const IndexChunk& c = m_chunks[chunk];
    Bytes entry;
    entry.u64(c.offset);
    entry.u32(static_cast<std::uint32_t>(indexChunkBytes(c.capacity)));
    entry.u32(c.used); // dwDuration: frames
    return writeAt(m_fields.indxEntries + SuperIndexEntryBytes * chunk,
                   {{entry.data().data(), entry.size()}}, "Cannot update the index");
}

// The chunk with its first entries filled and room for the rest.
std::vector<std::uint8_t> OpenDmlFile::indexChunk(const IndexChunk& chunk,
                                                  const std::vector<Entry>& entries) const
{
    const std::uint64_t base = indexBase(chunk.segment); // the "movi" tag, as ffmpeg counts
    Bytes b;
    b.fourcc("ix00");
    b.u32(static_cast<std::uint32_t>(indexChunkBytes(chunk.capacity) - 8));
    b.u16(2); // wLongsPerEntry
    b.u8(0);  // bIndexSubType
    b.u8(1);  // bIndexType: AVI_INDEX_OF_CHUNKS
    b.u32(static_cast<std::uint32_t>(entries.size()));
    b.u32(m_format.chunkId());
    b.u64(base);
    b.u32(0);
    for (const Entry& e : entries) {
        // Offsets point at the frame's bytes, 8 past its chunk header, whereas oldIndex() points
        // at the header itself.
        b.u32(static_cast<std::uint32_t>(e.offset + 8 - base));
        // The size shares its field with the flag: 1000 bytes of a key frame are stored as 0x3E8,
        // of another frame as 0x800003E8.
        b.u32(e.size | (e.keyFrame ? 0 : NotKeyFrameBit));
    }
    // chunk.capacity must be at least the number of entries, as the difference is unsigned and
    // would wrap.
    b.zeros(8 * (chunk.capacity - entries.size()));
    return b.data();
}

// The old index, for players that know no OpenDML: it follows the first "movi" list.
std::vector<std::uint8_t> OpenDmlFile::oldIndex() const
{
    const std::uint64_t base = indexBase(0);
    Bytes b;
    b.fourcc("idx1");
    b.u32(static_cast<std::uint32_t>(16 * m_entries.size()));
    for (const Entry& e : m_entries) {
        b.u32(m_format.chunkId());
        b.u32(e.keyFrame ? AviifKeyFrame : 0);
        b.u32(static_cast<std::uint32_t>(e.offset - base));
        b.u32(e.size);
    }
    return b.data();
}

Result OpenDmlFile::closeSegment(bool startNext)
{
    // This reference is not used after push_back() below, which may move the segments.
    Segment& open = m_segments.back();
    const std::uint64_t moviEnd = m_end;
    std::vector<std::uint8_t> tail;
    // m_entries holds the open segment's frames, so the old index can be built just while the
    // first segment is the open one.
    if (m_segments.size() == 1)
        tail = oldIndex();
    const std::uint64_t segmentEnd = m_end + tail.size();
    Segment next;
    if (startNext) {
        // The next RIFF starts right behind the old index; its frame list begins 12 bytes later,
        // after RIFF, size and AVIX.
        next.riff = segmentEnd;
        next.movi = segmentEnd + 12;
        Bytes h;
        h.fourcc("RIFF");
        h.u32(4 + 12);
        h.fourcc("AVIX");
        h.fourcc("LIST");
        h.u32(4);
        h.fourcc("movi");
        tail.insert(tail.end(), h.data().begin(), h.data().end());
    }
    if (Result written = append({{tail.data(), tail.size()}}, "Cannot write the index"); !written)
        return written;

    // The RIFF takes in the old index, the movi list ends before it, and the next segment's header
    // belongs to neither.
    Result r = patch32(open.riff + 4, static_cast<std::uint32_t>(segmentEnd - open.riff - 8));
    if (r)
        r = patch32(open.movi + 4, static_cast<std::uint32_t>(moviEnd - open.movi - 8));
    // While a chunk fills, its super index entry can hold an older frame count; the final one goes
    // in here.
    if (r && !m_chunks.empty())
        r = patchSuperIndexEntry(m_chunks.size() - 1);
    // The tail is in the file, so the state moves on even when a patch failed; otherwise the next
    // write would land on top of it.
    m_end = segmentEnd;
    if (startNext) {
        m_segments.push_back(next);
        m_entries.clear();
        m_end = next.movi + 12;
    }
    return r;
}

Result OpenDmlFile::setMicroSecPerFrame(std::uint32_t microSecPerFrame, std::uint32_t playbackRate)
{
    // A pending repair comes first, as examine() may have left the file with a torn end.
    if (Result repaired = repair(); !repaired)
        return repaired;
    const HeaderRate wanted = headerRate(microSecPerFrame, playbackRate);
    if (wanted.period == m_microSecPerFrame && wanted.scale == m_scale && wanted.rate == m_rate)
        return Result::success();
    Result r = patch32(m_fields.avihPeriod, wanted.period);
    if (r)
        r = patch32(m_fields.strhScale, wanted.scale);
    if (r)
        r = patch32(m_fields.strhRate, wanted.rate);
    // Noted only after the three writes, so a call that failed halfway is tried again next time
    // instead of being taken for done.
    if (r) {
        m_microSecPerFrame = wanted.period;
        m_scale = wanted.scale;
        m_rate = wanted.rate;
    }
    return r;
}

Result OpenDmlFile::appendFrame(const std::uint8_t* data, std::size_t size, bool keyFrame)
{
    if (m_finished)
        return Result::failure("The recording in " + m_path + " is already complete");
    if (Result repaired = repair(); !repaired)
        return repaired;
    if (size > MaxChunkBytes)
        return Result::failure("A frame too large for an AVI file");
    const std::uint64_t chunkBytes = 8 + padded(size);
    // Index chunks belong to one segment, so a new one is due at the start of a segment as well as
    // when the last is full.
    auto needsChunk = [this] {
        return m_chunks.empty() || m_chunks.back().segment + 1 != m_segments.size() ||
               m_chunks.back().used >= m_chunks.back().capacity;
    };
    const std::uint64_t newIndexBytes = indexChunkBytes(m_indexEntries);
    // An empty segment is not rolled, so a frame larger than the limit still finds a place. With a
    // limit of 4096, riff at 0, m_end at 3000 and a 1001-byte frame, 3000 + 1010 fits; a new index
    // chunk for 8 frames adds 96 and makes 4106, so a new segment starts.
    const bool roll = !m_entries.empty() && m_end + (needsChunk() ? newIndexBytes : 0) +
                                                    chunkBytes - m_segments.back().riff >
                                                m_segmentBytes;
    const bool newChunk = roll || needsChunk();
    // Checked before the segment is closed or the frame written, so a full super index does not
    // leave half a step behind.
    if (newChunk && m_chunks.size() + 1 > m_fields.indxCapacity)
        return Result::failure("The index of " + m_path + " is full");
    if (roll) {
        if (Result rolled = closeSegment(true); !rolled)
            return rolled;
    }

    // A new index chunk goes in ahead of its first frame, in the same write.
    const std::uint64_t frameAt = m_end + (newChunk ? newIndexBytes : 0);
    const auto length = static_cast<std::uint32_t>(size);
    const Entry entry{frameAt, length, keyFrame};
    IndexChunk chunk;
    std::vector<std::uint8_t> index;
    if (newChunk) {
        // closeSegment() may have moved m_end, so the offsets are taken after it. The count starts
        // at 1 because the frame's entry is already part of the chunk.
        chunk.offset = m_end;
        chunk.capacity = m_indexEntries;
        chunk.used = 1;
        chunk.segment = m_segments.size() - 1;
        index = indexChunk(chunk, {entry});
    }
    std::uint8_t header[8];
    const std::uint32_t id = m_format.chunkId();
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(id >> (8 * i));
        header[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    static const std::uint8_t pad = 0;
    // Index, chunk header, frame and pad go out together; if that fails, append() cuts the file
    // back and the members below stay unchanged.
    if (Result written =
            append({{index.data(), index.size()}, {header, 8}, {data, size}, {&pad, size & 1}},
                   "Cannot write a frame");
        !written)
        return written;
    // The frame is in the file now, so the counts follow even if a patch below fails.
    m_entries.push_back(entry);
    m_end = frameAt + chunkBytes;
    m_segments.back().frames++;
    m_totalFrames++;
    m_maxChunk = std::max(m_maxChunk, length);

    Result r = Result::success();
    if (newChunk) {
        // The chunk before has its final count; the super index takes the new one.
        if (!m_chunks.empty())
            r = patchSuperIndexEntry(m_chunks.size() - 1);
        // Added before its entry is patched, since patchSuperIndexEntry() reads it from m_chunks.
        // The used count in the header comes last, so it does not cover an entry not yet written.
        m_chunks.push_back(chunk);
        if (r)
            r = patchSuperIndexEntry(m_chunks.size() - 1);
        if (r)
            r = patch32(m_fields.indxUsed, static_cast<std::uint32_t>(m_chunks.size()));
    } else {
        // The entry first, then the count that makes it seen.
        IndexChunk& open = m_chunks.back();
        const std::uint64_t base = indexBase(open.segment);
        std::uint8_t bytes[8];
        const std::uint32_t fields[2] = {static_cast<std::uint32_t>(frameAt + 8 - base),
                                         length | (keyFrame ? 0 : NotKeyFrameBit)};
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<std::uint8_t>(fields[i / 4] >> (8 * (i % 4)));
        // Entries lie 8 bytes apart behind the chunk's tag, size and fixed part: with 4 used, the
        // new one goes to offset + 8 + 24 + 32 = offset + 64.
        r = writeAt(open.offset + 8 + IndexHeaderBytes + 8 * std::uint64_t(open.used), {{bytes, 8}},
                    "Cannot update the index");
        if (r)
            r = patch32(open.offset + 8 + 4, open.used + 1);
        if (r)
            open.used++;
    }
    // Done for each frame rather than at the end, so the file can be played while it is being
    // recorded.
    if (r)
        r = patchOpenSegment();
    return r;
}

Result OpenDmlFile::sync()
{
    if (syncToDisk(m_fd.get(), SyncKind::Data) != 0)
        return errnoFailure("Cannot sync " + m_path, errno);
    return Result::success();
}

Result OpenDmlFile::finish()
{
    if (m_finished)
        return Result::success();
    if (Result repaired = repair(); !repaired)
        return repaired;
    // Set before the closing writes, so appendFrame() refuses from here on and a second finish()
    // does nothing, whether or not they succeed.
    m_finished = true;
    Result r = Result::success();
    // This happens when a segment was rolled and the frame meant for it could not be written.
    // closeSegment() has already dealt with the segment before, so it is not closed again.
    if (m_entries.empty() && m_segments.size() > 1) {
        // A segment begun but given no frame is taken off again.
        m_end = m_segments.back().riff;
        m_segments.pop_back();
        if (::ftruncate(m_fd.get(), static_cast<off_t>(m_end)) != 0)
            r = errnoFailure("Cannot complete " + m_path, errno);
    } else {
        r = closeSegment(false);
    }
    if (r)
        r = patch32(m_fields.avihBuffer, m_maxChunk + 8);
    if (r)
        r = patch32(m_fields.strhBuffer, m_maxChunk + 8);
    if (r)
        r = patchFrameCounts();
    return r;
}

} // namespace avicap
