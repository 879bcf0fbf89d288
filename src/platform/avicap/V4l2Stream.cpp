#include "platform/avicap/V4l2Stream.h"

#include "platform/avicap/V4l2Fd.h"

#include <linux/videodev2.h>

#include <cerrno>

namespace avicap {

V4l2Stream::V4l2Stream(const V4l2Fd& fd) : m_fd(fd) {}

V4l2Stream::~V4l2Stream()
{
    stop();
}

bool V4l2Stream::start(unsigned bufferCount, std::string& error)
{
    stop();
    v4l2_requestbuffers request{};
    request.count = bufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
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
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        if (m_fd.ioctl(VIDIOC_QUERYBUF, &buffer, error) != 0 ||
            !m_buffers[index].map(m_fd, buffer.length, buffer.m.offset, error) ||
            !queue(index, error)) {
            stop();
            return false;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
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
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        m_fd.ioctl(VIDIOC_STREAMOFF, &type);
        m_streaming = false;
    }
    m_held = -1;
    m_heldBytes = 0;
    // The buffers can be freed only once nothing maps them any more.
    m_buffers.clear();
    if (m_requested) {
        v4l2_requestbuffers request{};
        request.count = 0;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        m_fd.ioctl(VIDIOC_REQBUFS, &request);
        m_requested = false;
    }
}

int V4l2Stream::dequeueAll(const Acceptable& acceptable, std::string& error)
{
    int pictures = 0;
    for (;;) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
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
        const std::size_t used = std::min<std::size_t>(buffer.bytesused, mapping.length());
        // A buffer flagged as damaged (a dropped USB packet, say) is no picture.
        const bool good = (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0 && used > 0 &&
                          (!acceptable || acceptable(mapping.data(), used));
        if (!good) {
            if (!queue(buffer.index, error))
                return -1;
            continue;
        }
        if (m_held >= 0 && !queue(static_cast<std::uint32_t>(m_held), error))
            return -1;
        m_held = static_cast<int>(buffer.index);
        m_heldBytes = used;
        ++pictures;
    }
    error.clear();
    return pictures;
}

const std::uint8_t* V4l2Stream::heldData() const
{
    return m_held >= 0 ? m_buffers[static_cast<std::size_t>(m_held)].data() : nullptr;
}

bool V4l2Stream::queue(std::uint32_t index, std::string& error)
{
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = index;
    return m_fd.ioctl(VIDIOC_QBUF, &buffer, error) == 0;
}

} // namespace avicap
