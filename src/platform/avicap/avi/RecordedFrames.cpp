// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/avi/RecordedFrames.h"

#include "platform/avicap/avi/FrameTimeChunk.h"
#include "platform/avicap/avi/OpenDmlReading.h"
#include "platform/avicap/avi/OpenDmlScanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace avicap {

// Turns the segments an OpenDML scan found in an open file into one flat list of frames, then
// words whatever could not be read as a single damage text. read() fills the list and looks just
// ahead of each frame for its time. timedFrames() later counts the frames for which that look
// succeeded.
std::size_t RecordedFrames::timedFrames() const
{
    return static_cast<std::size_t>(std::count_if(
        frames.begin(), frames.end(), [](const RecordedFrame& f) { return f.time.has_value(); }));
}

Expected<std::optional<RecordedFrames>> RecordedFrames::read(int fd)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return errnoFailure("Cannot read the recording", errno);
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    std::optional<OpenDmlScanner::Scan> scanned = OpenDmlScanner::scan(fd, fileSize);
    // An empty optional is a success that says the file is not one of ours; the failure above is
    // kept for a file that cannot be examined.
    if (!scanned)
        return std::optional<RecordedFrames>();
    const OpenDmlScanner::Scan& s = *scanned;
    RecordedFrames found;
    found.format = s.format;
    found.microSecPerFrame = s.microSecPerFrame;
    std::uint8_t count[4];
    // A zero offset means the scan found no such field. Then, or when the read fails, headerFrames
    // stays 0 and no missing frames are reported.
    if (s.fields.dmlhTotal != 0 && odml::readAt(fd, s.fields.dmlhTotal, count, 4))
        found.headerFrames = odml::le32(count);
    for (const auto& segment : s.entries) {
        for (const odml::Entry& entry : segment) {
            RecordedFrame frame;
            // The entry points at the chunk's 8-byte header, so an entry at 4096 has its data at
            // 4104.
            frame.offset = entry.offset + 8;
            frame.size = entry.size;
            frame.keyFrame = entry.keyFrame;
            std::uint8_t chunk[odml::TimeChunkBytes];
            // The time chunk ends where the frame's chunk begins. The offset check keeps the
            // unsigned subtraction from wrapping for an entry near the start of the file.
            if (entry.offset >= odml::TimeChunkBytes &&
                odml::readAt(fd, entry.offset - odml::TimeChunkBytes, chunk, sizeof chunk))
                frame.time = odml::readTimeChunk(chunk);
            found.frames.push_back(frame);
        }
    }
    // With 10 frames in the header, 9 found is normal, but 7 found adds "3 of the 10 frames".
    std::vector<std::string> damage;
    if (!s.refusal.empty())
        damage.push_back(s.refusal);
    if (s.skipped > 0)
        damage.push_back(std::to_string(s.skipped) + " damaged stretches of " +
                         std::to_string(s.skippedBytes) + " bytes");
    // The header counts at most the frame being written ahead of the file.
    if (found.headerFrames > found.frames.size() + 1)
        damage.push_back(std::to_string(found.headerFrames - found.frames.size()) + " of the " +
                         std::to_string(found.headerFrames) +
                         " frames its header counts cannot be read");
    for (std::size_t i = 0; i < damage.size(); ++i)
        found.damage += (i == 0 ? "" : "; ") + damage[i];
    return std::optional<RecordedFrames>(std::move(found));
}

} // namespace avicap
