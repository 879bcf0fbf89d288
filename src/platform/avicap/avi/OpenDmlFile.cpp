// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/avi/OpenDmlFile.h"

#include "platform/avicap/avi/DiskSync.h"
#include "platform/avicap/avi/FrameTimeChunk.h"
#include "platform/avicap/avi/OpenDmlHeaderBuilder.h"
#include "platform/avicap/avi/OpenDmlScanner.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

namespace avicap {

using namespace odml;

// What examine found to be cut off and patched.
struct OpenDmlFile::Repair
{
    // chunks, taken and rewrite run in parallel: index k means the same chunk in each of them.
    std::vector<IndexChunk> chunks;        // within what is kept
    std::vector<std::vector<Entry>> taken; // the frames each chunk takes
    std::vector<bool> rewrite;             // chunks that do not list them as they stand
    std::vector<Entry> restored;           // frames whose chunk header is written again
    std::vector<Entry> leftOver;           // frames no chunk has room for: a chunk of their own
    std::size_t open = 0;                  // the segment that goes on
};

// Defined here, where Repair is a complete type, as the owning pointer to it needs for its
// deletion.
OpenDmlFile::~OpenDmlFile() = default;

Expected<std::unique_ptr<OpenDmlFile>> OpenDmlFile::create(win::UniqueFd fd,
                                                           const std::string& path,
                                                           const AviStreamFormat& format,
                                                           const Options& options)
{
    std::unique_ptr<OpenDmlFile> self(new OpenDmlFile);
    self->m_fd = std::move(fd);
    self->m_path = path;
    self->m_format = format;
    const OpenDmlHeaderBuilder::Rate given =
        OpenDmlHeaderBuilder::headerRate(options.microSecPerFrame, options.playbackRate);
    self->m_microSecPerFrame = given.period;
    self->m_scale = given.scale;
    self->m_rate = given.rate;
    // The lower limits keep the arithmetic of appendFrame() sound: a new index chunk is written
    // with one entry in use, so it needs room for at least one.
    self->m_segmentBytes = std::max<std::uint64_t>(options.segmentBytes, 4096);
    self->m_indexEntries = std::clamp<std::uint32_t>(options.indexEntries, 1, 65536);

    // The super index lies in the header, ahead of the frames, and cannot grow later. Its room is
    // therefore settled now from the expected number of frames, and appendFrame() refuses a frame
    // that would need one chunk more.
    const std::uint32_t capacity = OpenDmlHeaderBuilder::superIndexCapacity(
        format, options.maxFrames, self->m_segmentBytes, self->m_indexEntries);
    Segment first;
    // header() also fills in m_fields, the file positions that later patches write to, and the
    // place of the first segment. The first frame follows directly on the header, hence m_end.
    const std::vector<std::uint8_t> header =
        OpenDmlHeaderBuilder::header(format, given, capacity, self->m_fields, first);
    self->m_segments.push_back(first);
    self->m_end = header.size();
    if (Result written =
            self->writeAt(0, {{header.data(), header.size()}}, "Cannot write the header");
        !written) {
        (void)::ftruncate(self->m_fd.get(), 0);
        return written;
    }
    return self;
}

namespace {

// Lists of different length are unequal. The key frame flag is not compared, so a difference in it
// alone does not count as damage.
bool sameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Entry& x, const Entry& y) {
        return x.offset == y.offset && x.size == y.size;
    });
}

} // namespace

// A file not ours, or of a layout this class did not make, yields no file and leaves fd as it was.
Expected<std::unique_ptr<OpenDmlFile>> OpenDmlFile::examine(win::UniqueFd& fd,
                                                            const std::string& path,
                                                            std::uint64_t segmentBytes,
                                                            Refusal* refusal)
{
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0)
        return errnoFailure("Cannot read " + path, errno);
    std::optional<OpenDmlScanner::Scan> scanned =
        OpenDmlScanner::scan(fd.get(), static_cast<std::uint64_t>(info.st_size));
    if (!scanned)
        return nullptr;
    OpenDmlScanner::Scan& s = *scanned;
    // A refusal is no error: the caller gets an empty pointer, as for a file that is not ours, and
    // only the Refusal tells the two apart. The frame count comes from the scan's total or, when
    // that is zero, from the sum over the segments.
    auto refuse = [&](std::string why) -> Expected<std::unique_ptr<OpenDmlFile>> {
        if (refusal) {
            refusal->ours = true;
            refusal->frames = s.framesFound;
            if (refusal->frames == 0)
                for (const Segment& segment : s.segments)
                    refusal->frames += segment.frames;
            refusal->reason = std::move(why);
        }
        return nullptr;
    };
    if (!s.refusal.empty())
        return refuse(s.refusal);

    // The segment holding the last complete frame is open again; what follows it is dropped.
    std::size_t open = 0;
    // With no frame in any segment, open stays 0 and the recording goes on in the first one.
    for (std::size_t i = 0; i < s.segments.size(); ++i)
        if (s.segments[i].frames > 0)
            open = i;
    if (s.segments[open].movi == 0)
        return refuse("a segment of it is damaged");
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
    // Without frames the file ends behind the 12 bytes that open the movi list ("LIST", size,
    // "movi"). Otherwise it ends behind the last frame: its 8-byte chunk header and its data,
    // padded to an even length.
    if (self->m_entries.empty()) {
        self->m_end = self->m_segments.back().movi + 12;
    } else {
        const Entry& e = self->m_entries.back();
        self->m_end = e.offset + 8 + padded(e.size);
    }

    // The index chunks within what is kept take the kept frames again, in order, each as many as
    // it has room for. Frames left over in the open segment (a file of the older layout, whose
    // index followed the frames and goes with the torn end) get a chunk of their own at the end;
    // anywhere else they mean an index chunk lost to damage, with nowhere to list them in order.
    std::vector<IndexChunk> chunks;
    std::vector<bool> rewrite;
    for (std::size_t k = 0; k < s.chunks.size(); ++k) {
        const IndexChunk& c = s.chunks[k];
        // Only a chunk that lies wholly before the new end survives the cut. rewrite starts out as
        // the scan's own verdict on each chunk, and the comparison below can only add to it.
        if (c.segment <= open && c.offset + indexChunkBytes(c.capacity) <= self->m_end) {
            chunks.push_back(c);
            rewrite.push_back(s.chunkDamaged[k]);
        }
    }
    auto repair = std::make_unique<Repair>();
    std::vector<std::vector<Entry>>& taken = repair->taken;
    std::vector<Entry>& leftOver = repair->leftOver;
    taken.resize(chunks.size());
    // k is not reset between segments, since the chunks are expected in file order. For example,
    // 10 frames in the open segment with two chunks of capacity 4 give 4 and 4, and the last 2 go
    // to leftOver.
    for (std::size_t segment = 0, k = 0; segment <= open; ++segment) {
        const std::vector<Entry>& frames = segment == open ? self->m_entries : s.entries[segment];
        std::size_t next = 0;
        for (; k < chunks.size() && chunks[k].segment == segment; ++k) {
            const std::size_t n = std::min<std::size_t>(chunks[k].capacity, frames.size() - next);
            taken[k].assign(frames.begin() + next, frames.begin() + next + n);
            next += n;
        }
        if (next < frames.size()) {
            if (segment != open)
                return refuse("an index chunk of it is damaged");
            leftOver.assign(frames.begin() + next, frames.end());
        }
    }
    // The chunk for the left-over frames needs a place in the super index too. Refusing here,
    // before anything is written, leaves the file as it was.
    if (chunks.size() + (leftOver.empty() ? 0 : 1) > self->m_fields.indxCapacity)
        return refuse("its index is full");
    // A chunk listing fewer frames than it takes is what a crash leaves (the last frame's entry
    // not yet written); one listing others is damaged.
    std::size_t damagedChunks = 0;
    for (std::size_t k = 0, listed = 0; k < chunks.size(); ++k) {
        // chunks is a subset of s.chunks in the same order, so one pass that matches offsets finds
        // what each kept chunk listed on disk; listed never has to go back.
        while (listed < s.chunks.size() && s.chunks[listed].offset != chunks[k].offset)
            ++listed;
        if (listed == s.chunks.size())
            break;
        const std::vector<Entry>& was = s.listed[listed];
        // A chunk listing A, B that now takes A, B, C is a prefix: it is written again but not
        // reported as damage. One listing A, X, or more frames than it takes, counts as damaged.
        // The size test must come first, as the copy reads was.size() entries of taken[k].
        const bool prefix =
            was.size() <= taken[k].size() &&
            sameEntries(was, std::vector<Entry>(taken[k].begin(), taken[k].begin() + was.size()));
        if (rewrite[k] || !prefix)
            ++damagedChunks;
        if (!sameEntries(was, taken[k]))
            rewrite[k] = true;
    }

    std::vector<std::string> found;
    if (damagedChunks > 0)
        found.push_back(std::to_string(damagedChunks) + " index chunks written anew");
    if (!s.restored.empty())
        found.push_back(std::to_string(s.restored.size()) + " frame chunk headers written again");
    if (s.skipped > 0)
        found.push_back(std::to_string(s.skipped) + " damaged stretches of " +
                        std::to_string(s.skippedBytes) + " bytes passed over");
    // The findings become one line, joined with commas; m_damage gets nothing when there are none.
    for (std::size_t i = 0; i < found.size(); ++i)
        self->m_damage += (i == 0 ? "" : ", ") + found[i];

    repair->chunks = std::move(chunks);
    repair->rewrite = std::move(rewrite);
    repair->restored = std::move(s.restored);
    repair->open = open;
    self->m_repair = std::move(repair);
    // The descriptor is taken over last, so every earlier return leaves it with the caller.
    // Nothing has been written up to here; the plan waits in m_repair until repair() runs.
    self->m_fd = std::move(fd);
    return self;
}

Result OpenDmlFile::repair()
{
    // Without a plan there is nothing to do, so the methods that write can call this first every
    // time. A file merely examined thus stays unchanged until one of them is used.
    if (!m_repair)
        return Result::success();
    const std::unique_ptr<Repair> plan = std::move(m_repair);
    std::vector<IndexChunk>& chunks = plan->chunks;
    const std::vector<std::vector<Entry>>& taken = plan->taken;
    const std::vector<Entry>& leftOver = plan->leftOver;
    const std::size_t open = plan->open;
    // Cuts off a torn chunk and what followed the frames; a missing pad byte comes back as a zero.
    if (::ftruncate(m_fd.get(), static_cast<off_t>(m_end)) != 0)
        return errnoFailure("Cannot repair " + m_path, errno);
    Result patched = Result::success();
    // Only the 8 bytes of the chunk header are written; the frame's data behind it stays as it is.
    // The size comes from the plan, not from the damaged header.
    for (std::size_t i = 0; patched && i < plan->restored.size(); ++i) {
        const Entry& frame = plan->restored[i];
        const std::array<std::uint8_t, 8> header =
            OpenDmlHeaderBuilder::chunkHeader(m_format.chunkId(), frame.size);
        patched = writeAt(frame.offset, {{header.data(), header.size()}}, "Cannot repair a frame");
    }
    for (std::size_t k = 0; patched && k < chunks.size(); ++k) {
        // Chunks of closed segments are left alone when they already list their frames. Those of
        // the open segment are written in any case.
        if (chunks[k].segment == open || chunks[k].used != taken[k].size() || plan->rewrite[k]) {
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
        // The room goes beyond the left-over frames by m_indexEntries, so the next frames can be
        // entered here without a new chunk at once. With 300 left over and 1000 entries per chunk,
        // the capacity is 1300, unless the limit on a chunk's size cuts it.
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
    // The entries go in before the count that makes them valid, so the count does not take in
    // entries still unwritten.
    for (std::size_t k = 0; patched && k < m_chunks.size(); ++k)
        patched = patchSuperIndexEntry(k);
    if (patched)
        patched = patch32(m_fields.indxUsed, static_cast<std::uint32_t>(m_chunks.size()));
    // With one segment the first RIFF is open again, and its size goes back to the value it has
    // while recording. With more segments it was closed before, and its size stands.
    if (patched && m_segments.size() == 1)
        patched = patch32(m_segments.front().riff + 4, OpenRiffSize);
    if (patched)
        patched = patchOpenSegment();
    return patched;
}

Expected<std::unique_ptr<OpenDmlFile>>
OpenDmlFile::resume(win::UniqueFd& fd, const std::string& path, std::uint64_t segmentBytes)
{
    Expected<std::unique_ptr<OpenDmlFile>> file = examine(fd, path, segmentBytes);
    // An error and an empty pointer both go straight back; in either case fd is still the
    // caller's.
    if (!file || !*file)
        return file;
    if (Result repaired = (*file)->repair(); !repaired) {
        // examine() had taken the descriptor; it goes back to the caller before the file object is
        // destroyed, which would otherwise take it along.
        fd = std::move((*file)->m_fd);
        return repaired;
    }
    return file;
}

Result OpenDmlFile::writeAt(std::uint64_t offset,
                            const std::vector<std::pair<const void*, std::size_t>>& parts,
                            const char* what)
{
    std::vector<iovec> iov;
    iov.reserve(parts.size());
    // Empty parts are left out, so callers can pass an optional piece with size 0.
    for (const auto& [data, size] : parts)
        if (size > 0)
            iov.push_back(iovec{const_cast<void*>(data), size});
    std::size_t first = 0;
    // pwritev may write less than asked, so the loop goes on from where it stopped, and a signal
    // merely repeats the call. The number of parts per call is capped at the system's limit.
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
        // Steps over the parts written in full, then shortens the one cut in the middle. With
        // parts of 24, 8 and 100 bytes and 40 written, the first two are done and the third goes
        // on at its byte 8 with 92 left.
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

// Writes at m_end but does not move it: the caller does so after success. A failed append
// therefore leaves m_end naming the end of the last complete data.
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

Result OpenDmlFile::patchOpenSegment()
{
    const Segment& open = m_segments.back();
    // The first RIFF's size stays OpenRiffSize while it is open (the header and the repair write
    // it there); a later one's counts every frame.
    Result r = Result::success();
    // RIFF sizes leave out the 8 bytes of the name and the size field. With movi at 4096 and m_end
    // at 11034, the movi size below is 11034 - 4096 - 8 = 6930.
    if (m_segments.size() > 1)
        r = patch32(open.riff + 4, static_cast<std::uint32_t>(m_end - open.riff - 8));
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

// Writes the whole entry anew from m_chunks, so the chunk's used count must be up to date before
// the call. Entries lie one after another in the order of m_chunks.
Result OpenDmlFile::patchSuperIndexEntry(std::size_t chunk)
{
    const std::vector<std::uint8_t> entry = OpenDmlHeaderBuilder::superIndexEntry(m_chunks[chunk]);
    return writeAt(m_fields.indxEntries + SuperIndexEntryBytes * chunk,
                   {{entry.data(), entry.size()}}, "Cannot update the index");
}

std::vector<std::uint8_t> OpenDmlFile::indexChunk(const IndexChunk& chunk,
                                                  const std::vector<Entry>& entries) const
{
    // Index entries are relative to a base that belongs to the segment, so the chunk's segment
    // must be set before its bytes are built.
    return OpenDmlHeaderBuilder::indexChunk(m_format.chunkId(), indexBase(chunk.segment), chunk,
                                            entries);
}

// Ends the open segment and, with startNext, begins another in the same write. The first RIFF
// alone gets the old-style index, behind its movi list, which is why the list and the RIFF end at
// different places there.
Result OpenDmlFile::closeSegment(bool startNext)
{
    Segment& open = m_segments.back();
    const std::uint64_t moviEnd = m_end;
    std::vector<std::uint8_t> tail;
    if (m_segments.size() == 1)
        tail = OpenDmlHeaderBuilder::oldIndex(m_format.chunkId(), indexBase(0), m_entries);
    const std::uint64_t segmentEnd = m_end + tail.size();
    Segment next;
    if (startNext) {
        next.riff = segmentEnd;
        next.movi = segmentEnd + 12;
        const std::vector<std::uint8_t> start = OpenDmlHeaderBuilder::nextSegment();
        tail.insert(tail.end(), start.begin(), start.end());
    }
    if (Result written = append({{tail.data(), tail.size()}}, "Cannot write the index"); !written)
        return written;

    // With riff at 0, movi at 4096, frames up to 10000 and an index of 1608 bytes, the RIFF size
    // is 11608 - 8 = 11600 and the movi size is 10000 - 4096 - 8 = 5896. The start of the next
    // segment counts in neither.
    Result r = patch32(open.riff + 4, static_cast<std::uint32_t>(segmentEnd - open.riff - 8));
    if (r)
        r = patch32(open.movi + 4, static_cast<std::uint32_t>(moviEnd - open.movi - 8));
    // While frames are added, only the duration in the super index follows along; closing writes
    // the last chunk's entry in full.
    if (r && !m_chunks.empty())
        r = patchSuperIndexEntry(m_chunks.size() - 1);
    // These move on even when a patch failed, because the tail is already in the file and the next
    // append must go behind it. The push_back has to stay after the last use of open, as it can
    // invalidate that reference.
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
    if (Result repaired = repair(); !repaired)
        return repaired;
    const OpenDmlHeaderBuilder::Rate wanted =
        OpenDmlHeaderBuilder::headerRate(microSecPerFrame, playbackRate);
    // The comparison is made on the converted values, so different arguments that lead to the same
    // header cost no write.
    if (wanted.period == m_microSecPerFrame && wanted.scale == m_scale && wanted.rate == m_rate)
        return Result::success();
    Result r = patch32(m_fields.avihPeriod, wanted.period);
    if (r)
        r = patch32(m_fields.strhScale, wanted.scale);
    if (r)
        r = patch32(m_fields.strhRate, wanted.rate);
    // The members change only once all three fields are written. After a failure, a new call with
    // the same rate therefore does not stop at the comparison above but writes them again.
    if (r) {
        m_microSecPerFrame = wanted.period;
        m_scale = wanted.scale;
        m_rate = wanted.rate;
    }
    return r;
}

Result OpenDmlFile::appendFrame(const std::uint8_t* data, std::size_t size, bool keyFrame,
                                const std::optional<FrameTime>& time)
{
    if (m_finished)
        return Result::failure("The recording in " + m_path + " is already complete");
    if (Result repaired = repair(); !repaired)
        return repaired;
    // Refused before the roll below, so an oversized frame changes nothing about the segments.
    if (size > MaxChunkBytes)
        return Result::failure("A frame too large for an AVI file");
    const std::uint64_t chunkBytes = 8 + padded(size);
    const std::uint64_t timeBytes = time ? TimeChunkBytes : 0;
    // A new chunk is due when there is none, when the last one belongs to an earlier segment, or
    // when it is full.
    auto needsChunk = [this] {
        return m_chunks.empty() || m_chunks.back().segment + 1 != m_segments.size() ||
               m_chunks.back().used >= m_chunks.back().capacity;
    };
    const std::uint64_t newIndexBytes = indexChunkBytes(m_indexEntries);
    // The segment's length is measured from its RIFF header to the end of this frame, with any
    // index chunk and time that go ahead of it. A segment without frames never rolls, so a frame
    // larger than the limit still gets written, in a segment of its own, instead of starting empty
    // ones forever.
    const bool roll = !m_entries.empty() && m_end + (needsChunk() ? newIndexBytes : 0) + timeBytes +
                                                    chunkBytes - m_segments.back().riff >
                                                m_segmentBytes;
    const bool newChunk = roll || needsChunk();
    // Checked before the roll, so a full index leaves the open segment as it is.
    if (newChunk && m_chunks.size() + 1 > m_fields.indxCapacity)
        return Result::failure("The index of " + m_path + " is full");
    if (roll) {
        if (Result rolled = closeSegment(true); !rolled)
            return rolled;
    }

    // A new index chunk goes in ahead of its first frame, and the frame's time right ahead of
    // it, in the same write.
    const std::uint64_t frameAt = m_end + (newChunk ? newIndexBytes : 0) + timeBytes;
    const auto length = static_cast<std::uint32_t>(size);
    const Entry entry{frameAt, length, keyFrame};
    IndexChunk chunk;
    std::vector<std::uint8_t> index;
    if (newChunk) {
        chunk.offset = m_end;
        chunk.capacity = m_indexEntries;
        // The entry for this frame is built into the chunk, so the chunk is complete with the one
        // write and needs no patch for it afterwards.
        chunk.used = 1;
        chunk.segment = m_segments.size() - 1;
        index = indexChunk(chunk, {entry});
    }
    const std::array<std::uint8_t, 8> header =
        OpenDmlHeaderBuilder::chunkHeader(m_format.chunkId(), length);
    std::array<std::uint8_t, TimeChunkBytes> stamp{};
    if (time)
        stamp = timeChunk(*time);
    static const std::uint8_t pad = 0;
    // One append for all parts: if it fails, the file is cut back to m_end and no chunk or time is
    // left without its frame. The last part adds the pad byte for an odd size.
    if (Result written = append({{index.data(), index.size()},
                                 {stamp.data(), timeBytes},
                                 {header.data(), 8},
                                 {data, size},
                                 {&pad, size & 1}},
                                "Cannot write a frame");
        !written)
        return written;
    // From here on the frame is in the file and counted. An error returned below means that an
    // index or a header field could not be updated, not that the frame is missing.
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
        m_chunks.push_back(chunk);
        if (r)
            r = patchSuperIndexEntry(m_chunks.size() - 1);
        if (r)
            r = patch32(m_fields.indxUsed, static_cast<std::uint32_t>(m_chunks.size()));
    } else {
        // The entry first, then the count that makes it seen, then the super index's duration
        // of the chunk, which readers such as MediaInfo take the length from.
        IndexChunk& open = m_chunks.back();
        const std::array<std::uint8_t, 8> bytes =
            OpenDmlHeaderBuilder::indexEntry(indexBase(open.segment), entry);
        // The place is the chunk's start, its 8-byte chunk header, the index header, then 8 bytes
        // for each entry in use. The slot is free, as a full chunk would have led to a new one.
        r = writeAt(open.offset + 8 + IndexHeaderBytes + 8 * std::uint64_t(open.used),
                    {{bytes.data(), 8}}, "Cannot update the index");
        if (r)
            r = patch32(open.offset + 8 + 4, open.used + 1);
        // used goes up only after the count on disk did; if either write failed, the next frame
        // takes the same slot.
        if (r) {
            open.used++;
            r = patch32(superIndexDuration(m_chunks.size() - 1), open.used);
        }
    }
    if (r)
        r = patchOpenSegment();
    return r;
}

// Frames reach the disk for certain only through this call; neither appendFrame() nor finish()
// makes it.
Result OpenDmlFile::sync()
{
    return syncToDisk(m_fd.get(), SyncKind::Data, "Cannot sync " + m_path);
}

Result OpenDmlFile::finish()
{
    if (m_finished)
        return Result::success();
    if (Result repaired = repair(); !repaired)
        return repaired;
    // Set before the work, so that a finish() failing halfway cannot append the closing index a
    // second time later.
    m_finished = true;
    Result r = Result::success();
    // This happens when the roll succeeded but the frame after it could not be written. The
    // segment before was already closed by closeSegment(), so cutting the file at the start of
    // this one is enough.
    if (m_entries.empty() && m_segments.size() > 1) {
        // A segment begun but given no frame is taken off again.
        m_end = m_segments.back().riff;
        m_segments.pop_back();
        if (::ftruncate(m_fd.get(), static_cast<off_t>(m_end)) != 0)
            r = errnoFailure("Cannot complete " + m_path, errno);
    } else {
        r = closeSegment(false);
    }
    // The suggested buffer size is that of the largest chunk, its 8-byte header included: 1009 for
    // a largest frame of 1001 bytes.
    if (r)
        r = patch32(m_fields.avihBuffer, m_maxChunk + 8);
    if (r)
        r = patch32(m_fields.strhBuffer, m_maxChunk + 8);
    if (r)
        r = patchFrameCounts();
    return r;
}

} // namespace avicap
