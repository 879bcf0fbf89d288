// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/V4l2Stream.h"

#include "platform/avicap/V4l2Fd.h"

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

bool V4l2Stream::start(unsigned bufferCount, std::string& error)
{
    stop();
    v4l2_requestbuffers request{};
    request.count = bufferCount;
    request.type = m_type;
    request.memory = V4L2_MEMORY_MMAP;
    if (m_fd.ioctl(VIDIOC_REQBUFS, &request, error) != 0)
        return false;
    m_requested = true;
    // One buffer stays out of the ring as the newest picture, so one alone would stall.
    if (request.count < 2) {
        error = "VIDIOC_REQBUFS on " + m_fd.path() + ": the device gave " +
                std::to_string(request.count) + " buffers, 2 are needed";
        stop();
        return false;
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
        if (m_fd.ioctl(VIDIOC_QUERYBUF, &buffer, error) != 0) {
            stop();
            return false;
        }
        if (multiPlanar() && buffer.length != 1) {
            error = "VIDIOC_QUERYBUF on " + m_fd.path() + ": the format has " +
                    std::to_string(buffer.length) + " planes, one is read";
            stop();
            return false;
        }
        const std::uint32_t length = multiPlanar() ? planes[0].length : buffer.length;
        const std::uint32_t offset = multiPlanar() ? planes[0].m.mem_offset : buffer.m.offset;
        if (!m_buffers[index].map(m_fd, length, offset, error) || !queue(index, error)) {
            stop();
            return false;
        }
    }
    int type = static_cast<int>(m_type);
    if (m_fd.ioctl(VIDIOC_STREAMON, &type, error) != 0) {
        stop();
        return false;
    }
    m_streaming = true;
    return true;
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

int V4l2Stream::dequeueAll(const Acceptable& acceptable, std::string& error)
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
        const int err = m_fd.ioctl(VIDIOC_DQBUF, &buffer, error);
        if (err == EAGAIN)
            break;
        if (err != 0)
            return -1;
        if (buffer.index >= m_buffers.size()) {
            error = "VIDIOC_DQBUF on " + m_fd.path() + ": the device returned buffer " +
                    std::to_string(buffer.index) + " of " + std::to_string(m_buffers.size());
            return -1;
        }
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
            if (!queue(buffer.index, error))
                return -1;
            continue;
        }
        if (m_held >= 0 && !queue(static_cast<std::uint32_t>(m_held), error))
            return -1;
        m_held = static_cast<int>(buffer.index);
        m_heldOffset = offset;
        m_heldBytes = used;
        ++pictures;
    }
    error.clear();
    return pictures;
}

const std::uint8_t* V4l2Stream::heldData() const
{
    return m_held >= 0 ? m_buffers[static_cast<std::size_t>(m_held)].data() + m_heldOffset
                       : nullptr;
}

bool V4l2Stream::queue(std::uint32_t index, std::string& error)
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
    return m_fd.ioctl(VIDIOC_QBUF, &buffer, error) == 0;
}

} // namespace avicap
