// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Memory-mapped streaming from a device: the ring of buffers, of which the driver keeps only the
// newest one out of the ring; every older one goes straight back to the device. Single-planar,
// or multi-planar with one plane (its data offset honoured), as the node captures.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/v4l2/V4l2Mapping.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace avicap {

class V4l2Fd;

class V4l2Stream
{
public:
    // fd must outlive the stream; bufferType as V4l2Formats::captureType gives it.
    V4l2Stream(const V4l2Fd& fd, std::uint32_t bufferType);
    ~V4l2Stream();
    V4l2Stream(const V4l2Stream&) = delete;
    V4l2Stream& operator=(const V4l2Stream&) = delete;

    // Requests, maps and queues the buffers, then starts streaming.
    Result start(unsigned bufferCount);
    // Stream off, unmap, free the buffers; errors are of no use here (the device may be gone).
    void stop();
    bool streaming() const { return m_streaming; }

    // Decides whether a filled buffer holds a usable picture.
    using Acceptable = std::function<bool(const std::uint8_t* data, std::size_t bytesUsed)>;
    // Takes every filled buffer from the device and holds the newest acceptable one. Returns the
    // number of new pictures, or why the device failed.
    Expected<int> dequeueAll(const Acceptable& acceptable);

    bool holding() const { return m_held >= 0; }
    const std::uint8_t* heldData() const;
    std::size_t heldBytes() const { return m_heldBytes; }

private:
    bool multiPlanar() const;
    Result queue(std::uint32_t index);

    const V4l2Fd& m_fd;
    std::uint32_t m_type;
    std::vector<V4l2Mapping> m_buffers;
    bool m_requested = false;
    bool m_streaming = false;
    int m_held = -1;
    std::size_t m_heldOffset = 0;
    std::size_t m_heldBytes = 0;
};

} // namespace avicap
