// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/avicap/drivers/v4l2/FaultyV4l2Device.h"

#include <poll.h>
#include <sys/mman.h>

#include <cerrno>
#include <utility>

namespace testing_support {

// Wraps another V4L2 device and passes each call on to it, stepping in only where a test has set a
// fault. An ioctl goes through a pending repeat first, then refuse, then the wrapped device, then
// tamper; a call that fails at one step never reaches the next. DQBUF, poll and the repeat share
// m_repeat, so the descriptor polls readable while a second hand-out is owed.
FaultyV4l2Device::FaultyV4l2Device(std::shared_ptr<avicap::V4l2Device> device)
    : m_device(std::move(device))
{
}

int FaultyV4l2Device::open(const std::string& path, int flags)
{
    return m_device->open(path, flags);
}

int FaultyV4l2Device::close(int fd)
{
    return m_device->close(fd);
}

int FaultyV4l2Device::ioctl(int fd, unsigned long request, void* arg)
{
    auto* const buffer = static_cast<v4l2_buffer*>(arg);
    // The cast above holds only for buffer requests; testing for DQBUF first keeps arg from being
    // read as a v4l2_buffer otherwise.
    const bool planes = request == VIDIOC_DQBUF &&
                        buffer->type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE &&
                        buffer->m.planes != nullptr;
    if (request == VIDIOC_DQBUF && std::exchange(m_repeat, false)) {
        // m_last carries the plane pointer of the earlier call, whose array may be gone, so the
        // caller's own pointer is kept and put back.
        v4l2_plane* const plane = planes ? buffer->m.planes : nullptr;
        *buffer = m_last;
        if (plane != nullptr) {
            *plane = m_lastPlane;
            buffer->m.planes = plane;
        }
        return 0;
    }
    if (refuse)
        if (const int err = refuse(request); err != 0) {
            errno = err;
            return -1;
        }
    if (m_device->ioctl(fd, request, arg) != 0)
        return -1;
    if (request == VIDIOC_DQBUF && dequeueTwice) {
        // Saved before tamper runs, so the repeat gives the device's own answer.
        m_last = *buffer;
        if (planes)
            m_lastPlane = buffer->m.planes[0];
        m_repeat = true;
    }
    if (tamper)
        if (const int err = tamper(request, arg); err != 0) {
            errno = err;
            return -1;
        }
    return 0;
}

void* FaultyV4l2Device::mmap(std::size_t length, int prot, int flags, int fd, off_t offset)
{
    // m_maps counts successful mappings and munmap does not lower it: with mapsAllowed at 2 the
    // third mapping fails even after an unmap.
    if (mapsAllowed >= 0 && m_maps >= mapsAllowed) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    void* const address = m_device->mmap(length, prot, flags, fd, offset);
    if (address != MAP_FAILED)
        ++m_maps;
    return address;
}

int FaultyV4l2Device::munmap(void* address, std::size_t length)
{
    return m_device->munmap(address, length);
}

int FaultyV4l2Device::poll(int fd, short events, int timeoutMs)
{
    if (m_repeat && (events & POLLIN) != 0)
        return POLLIN;
    return m_device->poll(fd, events, timeoutMs);
}

} // namespace testing_support
