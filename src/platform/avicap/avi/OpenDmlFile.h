// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One video stream in an OpenDML (AVI 2.0) file, laid out and kept so that the file survives
// being cut off at any moment: every frame goes to the file at once, and the header's sizes and
// frame counts are patched after each frame, so a reader finds every complete frame even with no
// index. The index is kept as the frames come: standard index chunks (ix00) are reserved in the
// "movi" list ahead of the frames they take, each frame's entry is filled in as it is written, and
// the super index in the header points at every chunk. So a file cut off at any moment is indexed
// up to its last complete frame (readers such as GStreamer's play only what an index holds). The
// old idx1 follows the first segment when it ends.
//
// libavformat's AVI muxer cannot do this: it keeps the sizes and counts to itself until the
// trailer, it cannot take up an existing file to append to it, and after a failed write (a full
// disk) its index and I/O state hold the frame that failed, so the file cannot go on. Reading old
// recordings of other makers is left to libavformat (RecordingReader).
//
// The bytes are laid out by OpenDmlHeaderBuilder; a file taken up again is read back by
// OpenDmlScanner.

#include "platform/avicap/avi/OpenDmlLayout.h"
#include "platform/avicap/base/AviStreamFormat.h"
#include "platform/avicap/base/FrameTime.h"
#include "platform/avicap/base/Result.h"
#include "platform/win/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace avicap {

class OpenDmlFile
{
public:
    // ffmpeg's and VirtualDub's bound for one RIFF segment.
    static constexpr std::uint64_t DefaultSegmentBytes = std::uint64_t(1) << 30;
    static constexpr std::uint32_t DefaultIndexEntries = 1024;

    struct Options
    {
        std::uint32_t microSecPerFrame = 33333;
        std::uint64_t segmentBytes = DefaultSegmentBytes;
        std::uint32_t maxFrames = 1800; // sizes the super index of a new file
        // A player's frame rate in the header instead of the capture period; 0: as captured.
        std::uint32_t playbackRate = 0;
        std::uint32_t indexEntries = DefaultIndexEntries; // frames one ix00 takes; fewer in tests
    };

    ~OpenDmlFile();
    OpenDmlFile(const OpenDmlFile&) = delete;
    OpenDmlFile& operator=(const OpenDmlFile&) = delete;

    // create, resume and finish write and do not sync: the caller hands the sync to where it
    // may wait (sync(), or a dup of descriptor() on another thread).

    // Writes the headers of a new recording into fd, which must be an empty file.
    static Expected<std::unique_ptr<OpenDmlFile>> create(win::UniqueFd fd, const std::string& path,
                                                         const AviStreamFormat& format,
                                                         const Options& options);

    // Takes up a recording written by this class for appending: a half-written end (after a
    // crash) is cut off, the indexes of the last segment are dropped to be written anew, and the
    // header is made true again. When fd holds anything else, the file is null and fd untouched.
    static Expected<std::unique_ptr<OpenDmlFile>> resume(win::UniqueFd& fd, const std::string& path,
                                                         std::uint64_t segmentBytes);

    // resume in two steps: examine only reads (it decides whether the file is ours and plans its
    // repair), repair writes. Between them the file is as it was; the repair can wait on the disk
    // (a truncation waits for the write-back of what it cuts), so it may run on another thread.
    // appendFrame, setMicroSecPerFrame and finish repair first when it has not been done.
    // A file of ours that examine cannot take up without losing what it may hold (damaged where
    // the index cannot say what was there) is told in refusal, when given.
    struct Refusal
    {
        bool ours = false;        // a recording of this writer
        std::uint32_t frames = 0; // frames found in it
        std::string reason;       // "its header is damaged"
    };
    static Expected<std::unique_ptr<OpenDmlFile>> examine(win::UniqueFd& fd,
                                                          const std::string& path,
                                                          std::uint64_t segmentBytes,
                                                          Refusal* refusal = nullptr);
    Result repair();
    // What examine found damaged and the repair mends; empty for a file as this class left it.
    const std::string& damage() const { return m_damage; }

    const AviStreamFormat& format() const { return m_format; }
    const std::string& path() const { return m_path; }
    void setPath(std::string path) { m_path = std::move(path); }
    std::uint32_t frames() const { return m_totalFrames; }
    std::uint32_t microSecPerFrame() const { return m_microSecPerFrame; }
    // The rate the header gives: playbackRate frames a second, or one frame a period when 0.
    Result setMicroSecPerFrame(std::uint32_t microSecPerFrame, std::uint32_t playbackRate = 0);

    // Appends one frame, with its time when given (a time chunk ahead of it, in the same write).
    // On failure (a full disk) the file is cut back to where it was, so it stays readable and the
    // next append can succeed once there is room.
    Result appendFrame(const std::uint8_t* data, std::size_t size, bool keyFrame,
                       const std::optional<FrameTime>& time = std::nullopt);

    // fdatasync: what was written is on the disk.
    Result sync();
    // For a sync on another thread, through a dup of it.
    int descriptor() const { return m_fd.get(); }

    // Writes the first segment's idx1 and the final sizes: the file is complete (on the disk once
    // synced). Nothing can be appended afterwards.
    Result finish();
    bool finished() const { return m_finished; }

private:
    using Segment = odml::Segment;
    using IndexChunk = odml::IndexChunk;
    using Entry = odml::Entry;
    struct Repair;

    OpenDmlFile() = default;

    Result writeAt(std::uint64_t offset,
                   const std::vector<std::pair<const void*, std::size_t>>& parts, const char* what);
    Result append(const std::vector<std::pair<const void*, std::size_t>>& parts, const char* what);
    Result patch32(std::uint64_t offset, std::uint32_t value);
    Result patchOpenSegment();
    Result patchFrameCounts();
    Result patchSuperIndexEntry(std::size_t chunk);
    // Of the dwDuration field of the super index's entry for chunk.
    std::uint64_t superIndexDuration(std::size_t chunk) const
    {
        return m_fields.indxEntries + odml::SuperIndexEntryBytes * chunk +
               odml::SuperIndexDurationAt;
    }
    Result closeSegment(bool startNext);
    std::vector<std::uint8_t> indexChunk(const IndexChunk& chunk,
                                         const std::vector<Entry>& entries) const;
    // The "movi" tag, where ffmpeg counts a segment's index offsets from.
    std::uint64_t indexBase(std::size_t segment) const { return m_segments[segment].movi + 8; }

    win::UniqueFd m_fd;
    std::string m_path;
    AviStreamFormat m_format;
    std::uint32_t m_microSecPerFrame = 0;  // as the header gives it
    std::uint32_t m_scale = 0, m_rate = 0; // strh
    std::uint32_t m_indexEntries = DefaultIndexEntries;
    std::uint64_t m_segmentBytes = DefaultSegmentBytes;
    odml::HeaderFields m_fields;
    std::vector<Segment> m_segments;  // the last one is open
    std::vector<Entry> m_entries;     // frames of the open segment
    std::vector<IndexChunk> m_chunks; // as the super index lists them; the last one fills
    std::uint32_t m_totalFrames = 0;
    std::uint32_t m_maxChunk = 0;
    std::uint64_t m_end = 0;
    bool m_finished = false;
    std::unique_ptr<Repair> m_repair; // examined, not yet repaired
    std::string m_damage;
};

} // namespace avicap
