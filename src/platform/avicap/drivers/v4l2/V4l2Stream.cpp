// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/v4l2/V4l2Stream.h"

#include "platform/avicap/drivers/v4l2/V4l2Fd.h"

#include <linux/videodev2.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace avicap {

V4l2Stream::V4l2Stream(const V4l2Fd& fd, std::uint32_t bufferType) : m_fd(fd), m_type(bufferType) {}

bool V4l2Stream::multiPlanar() const
{
    return m_type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
}

V4l2Stream::~V4l2Stream()
{
    stop();
}

Result V4l2Stream::start(unsigned bufferCount)
{
    stop();
    v4l2_requestbuffers request{};
    request.count = bufferCount;
    request.type = m_type;
    request.memory = V4L2_MEMORY_MMAP;
    if (Result requested = m_fd.call(VIDIOC_REQBUFS, &request); !requested)
        return requested;
    m_requested = true;
    // One buffer stays out of the ring as the newest picture, so one alone would stall.
    if (request.count < 2) {
        stop();
        return Result::failure("VIDIOC_REQBUFS on " + m_fd.path() + ": the device gave " +
                               std::to_string(request.count) + " buffers, 2 are needed");
    }
    m_buffers.resize(request.count);
    for (std::uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{};
        v4l2_plane planes[VIDEO_MAX_PLANES]{};
        buffer.type = m_type;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (multiPlanar()) {
            buffer.m.planes = planes;
            buffer.length = VIDEO_MAX_PLANES;
        }
        if (Result queried = m_fd.call(VIDIOC_QUERYBUF, &buffer); !queried) {
            stop();
            return queried;
        }
        if (multiPlanar() && buffer.length != 1) {
            stop();
            return Result::failure("VIDIOC_QUERYBUF on " + m_fd.path() + ": the format has " +
                                   std::to_string(buffer.length) + " planes, one is read");
        }
        const std::uint32_t length = multiPlanar() ? planes[0].length : buffer.length;
        const std::uint32_t offset = multiPlanar() ? planes[0].m.mem_offset : buffer.m.offset;
        Result ready = m_buffers[index].map(m_fd, length, offset);
        if (ready)
            ready = queue(index);
        if (!ready) {
            stop();
            return ready;
        }
    }
    int type = static_cast<int>(m_type);
    if (Result started = m_fd.call(VIDIOC_STREAMON, &type); !started) {
        stop();
        return started;
    }
    m_streaming = true;
    return Result::success();
}

void V4l2Stream::stop()
{
    if (m_streaming) {
        int type = static_cast<int>(m_type);
        m_fd.ioctl(VIDIOC_STREAMOFF, &type);
        m_streaming = false;
    }
    m_held = -1;
    m_heldOffset = 0;
    m_heldBytes = 0;
    // The buffers can be freed only once nothing maps them any more.
    m_buffers.clear();
    if (m_requested) {
        v4l2_requestbuffers request{};
        request.count = 0;
        request.type = m_type;
        request.memory = V4L2_MEMORY_MMAP;
        m_fd.ioctl(VIDIOC_REQBUFS, &request);
        m_requested = false;
    }
}

Expected<int> V4l2Stream::dequeueAll(const Acceptable& acceptable)
{
    int pictures = 0;
    // The caller saw the descriptor readable; after the first buffer, only while poll still says
    // so (or reports an error for DQBUF to name): libv4l2 prints every failed DQBUF, so dequeuing
    // until EAGAIN would write a line to stderr for every frame.
    for (bool first = true;; first = false) {
        if (!first && (m_fd.device().poll(m_fd.get(), POLLIN, 0) & (POLLIN | POLLERR)) == 0)
            break;
        v4l2_buffer buffer{};
        v4l2_plane plane{};
        buffer.type = m_type;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (multiPlanar()) {
            buffer.m.planes = &plane;
            buffer.length = 1;
        }
        const int err = m_fd.ioctl(VIDIOC_DQBUF, &buffer);
        if (err == EAGAIN)
            break;
        if (err != 0)
            return Result::failure(m_fd.callError(VIDIOC_DQBUF, err));
        if (buffer.index >= m_buffers.size())
            return Result::failure("VIDIOC_DQBUF on " + m_fd.path() +
                                   ": the device returned buffer " + std::to_string(buffer.index) +
                                   " of " + std::to_string(m_buffers.size()));
        // A faulty driver may hand out again the buffer held here, which it cannot have filled:
        // queueing it would let the device write into the picture while it is copied.
        if (static_cast<int>(buffer.index) == m_held)
            continue;
        const V4l2Mapping& mapping = m_buffers[buffer.index];
        // A plane's picture starts at its data offset (a header the device puts before it) and
        // bytesused counts from the plane's start.
        const std::size_t offset =
            multiPlanar() ? std::min<std::size_t>(plane.data_offset, mapping.length()) : 0;
        const std::size_t end = std::min<std::size_t>(
            multiPlanar() ? plane.bytesused : buffer.bytesused, mapping.length());
        const std::size_t used = end > offset ? end - offset : 0;
        // A buffer flagged as damaged (a dropped USB packet, say) is no picture.
        const bool good = (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0 && used > 0 &&
                          (!acceptable || acceptable(mapping.data() + offset, used));
        if (!good) {
            if (Result queued = queue(buffer.index); !queued)
                return queued;
            continue;
        }
        if (m_held >= 0)
            if (Result queued = queue(static_cast<std::uint32_t>(m_held)); !queued)
                return queued;
        m_held = static_cast<int>(buffer.index);
        m_heldOffset = offset;
        m_heldBytes = used;
        ++pictures;
    }
    return pictures;
}

const std::uint8_t* V4l2Stream::heldData() const
{
    return m_held >= 0 ? m_buffers[static_cast<std::size_t>(m_held)].data() + m_heldOffset
                       : nullptr;
}

Result V4l2Stream::queue(std::uint32_t index)
{
    v4l2_buffer buffer{};
    v4l2_plane plane{};
    buffer.type = m_type;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = index;
    if (multiPlanar()) {
        buffer.m.planes = &plane;
        buffer.length = 1;
    }
    return m_fd.call(VIDIOC_QBUF, &buffer);
}

} // namespace avicap
