#pragma once
// Single-frame recording into an AVI file: each frame is stamped with the date and time when
// asked, encoded, and appended to the file at once (OpenDmlFile keeps the file readable at every
// moment). The file is synced at least once a second. Opening on a file that already holds a
// recording keeps its frames: the new ones follow them, in place when the format is the same,
// otherwise after the old frames have been converted into a new file that replaces the old one
// only when complete.

#include "platform/avicap/FrameEncoder.h"
#include "platform/avicap/FrameStamp.h"
#include "platform/avicap/OpenDmlFile.h"
#include "platform/avicap/PixelConverter.h"
#include "platform/avicap/Result.h"
#include "platform/avicap/TurboJpeg.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace avicap {

struct Frame;

struct AviWriterSettings
{
    std::uint32_t microSecPerFrame = 33333; // the file's frame period (dwRequestMicroSecPerFrame)
    std::uint32_t playbackRate = 0; // frames a second the header gives players; 0: as captured
    std::uint32_t maxFrames = 1800;         // frames one file takes (dwIndexSize); more fail
    EncoderChoice encoder;
    int width = 320; // the file's picture size; frames of another size are scaled to it
    int height = 240;
    bool stamp = true; // burn the local date and time into each frame
    std::uint64_t segmentBytes = OpenDmlFile::DefaultSegmentBytes; // smaller only in tests
};

class AviWriter
{
public:
    // The platform's MAX_PATH: a name of this many bytes or more is refused, never cut.
    static constexpr std::size_t MaxPath = 260;

    AviWriter();
    ~AviWriter(); // completes an open file
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Opens path for recording (completing any file open before). Fails with the reason: a name
    // too long, a missing folder, no permission, a file that holds something else, a full disk.
    Result open(const std::string& path, const AviWriterSettings& settings);

    // Appends one frame. A JPEG frame of the file's size goes in as it is when Motion JPEG is
    // chosen and no stamp is drawn. Fails when the file holds maxFrames frames, or when the
    // write fails (the file then stays as it was, and a later frame may succeed).
    Result writeFrame(const Frame& frame);

    // Writes the indexes and the final header: the file is complete.
    Result close();

    bool isOpen() const { return m_file != nullptr; }
    const std::string& path() const { return m_path; }
    const AviWriterSettings& settings() const { return m_settings; }
    std::uint32_t frameCount() const; // in the file, earlier recordings' frames included

private:
    Result openExisting(UniqueFd fd, std::uint64_t size, const OpenDmlFile::Options& options);
    Result join(const OpenDmlFile::Options& options);
    Result prepare(const Frame& frame, const std::uint8_t*& data, std::size_t& size,
                   bool& keyFrame);
    Result syncIfDue();
    void syncDeferred();

    AviWriterSettings m_settings;
    std::string m_path;
    std::unique_ptr<FrameEncoder> m_encoder;
    std::unique_ptr<OpenDmlFile> m_file;
    TurboJpeg m_jpeg;
    PixelConverter m_converter;
    FrameStamp m_stamp;
    std::vector<std::uint8_t> m_picture; // BGR24 at the file's size
    std::vector<std::uint8_t> m_decoded;
    EncodedPicture m_encoded;
    std::chrono::steady_clock::time_point m_lastSync{};
    bool m_unsynced = false;
    std::string m_syncError; // a failed deferred sync, told with the next frame
    std::unique_ptr<QTimer> m_syncTimer;
};

} // namespace avicap
