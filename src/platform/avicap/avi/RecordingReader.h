// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reads back the frames of an AVI recording, ours or any other maker's (AVI files only), through
// libavformat and libavcodec, so that a file can be joined to a recording of another format. A
// frame cut off by a crash, or one that does not decode, is passed over.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/picture/LibavHandles.h"
#include "platform/avicap/picture/PixelConverter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace avicap {

class RecordingReader
{
public:
    ~RecordingReader();
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    // Fails when path holds no readable video stream.
    static Expected<std::unique_ptr<RecordingReader>> open(const std::string& path);

    // Puts the next frame into bgr as packed BGR24 rows of width * 3 bytes, scaled to width x
    // height: true, or false at the end of the recording. position gets the frame's place in
    // the stream (0 for the first), -1 when the file does not say.
    Expected<bool> next(std::vector<std::uint8_t>& bgr, int width, int height,
                        std::int64_t* position = nullptr);

    // How much of the file has been read, 0 to 1.
    double progress() const;

private:
    RecordingReader() = default;
    Result convert(std::vector<std::uint8_t>& bgr, int width, int height);

    std::string m_path;
    AvInputContextPtr m_format;
    AvCodecContextPtr m_codec;
    AvFramePtr m_frame;
    AvPacketPtr m_packet;
    PixelConverter m_converter;
    int m_stream = -1;
    bool m_draining = false;
};

} // namespace avicap
