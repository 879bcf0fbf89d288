// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/v4l2/V4l2LibDevice.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace avicap {

int V4l2LibDevice::open(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return fd;
    // libv4l's multi-planar plugin shows such a device as single-planar and ignores the planes'
    // data offsets: a node that captures only multi-planar is talked to directly. The calls
    // below pass descriptors libv4l2 does not know straight to the kernel.
    v4l2_capability caps{};
    if (::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
        const std::uint32_t nodeCaps =
            (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
        if ((nodeCaps & V4L2_CAP_VIDEO_CAPTURE) == 0 &&
            (nodeCaps & V4L2_CAP_VIDEO_CAPTURE_MPLANE) != 0)
            return fd;
    }
    if (v4l2_fd_open(fd, V4L2_ENABLE_ENUM_FMT_EMULATION) < 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int V4l2LibDevice::close(int fd)
{
    return v4l2_close(fd);
}

int V4l2LibDevice::ioctl(int fd, unsigned long request, void* arg)
{
    return v4l2_ioctl(fd, request, arg);
}

void* V4l2LibDevice::mmap(std::size_t length, int prot, int flags, int fd, off_t offset)
{
    return v4l2_mmap(nullptr, length, prot, flags, fd, static_cast<int64_t>(offset));
}

int V4l2LibDevice::munmap(void* address, std::size_t length)
{
    return v4l2_munmap(address, length);
}

int V4l2LibDevice::poll(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, timeoutMs);
    return ready > 0 ? entry.revents : ready;
}

V4l2DeviceFactory V4l2LibDevice::factory()
{
    auto device = std::make_shared<V4l2LibDevice>();
    return [device](const std::string&) { return device; };
}

} // namespace avicap
