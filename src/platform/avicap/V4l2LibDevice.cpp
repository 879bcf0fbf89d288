/*
 * Forwards device calls to libv4l2, whose descriptors go through its own ioctl, mapping and close
 * functions. Waiting uses the system's poll directly.
 */
#include "platform/avicap/V4l2LibDevice.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <poll.h>

namespace avicap {

int V4l2LibDevice::open(const std::string& path, int flags)
{
    // O_CLOEXEC keeps programs started by this process from inheriting the device.
    return v4l2_open(path.c_str(), flags | O_CLOEXEC);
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
    // Returns the ready events, 0 on timeout or -1 on error. The events can include POLLERR or
    // POLLHUP unasked.
    return ready > 0 ? entry.revents : ready;
}

V4l2DeviceFactory V4l2LibDevice::factory()
{
    // The lambda shares one device object among all its calls, whatever the path.
    auto device = std::make_shared<V4l2LibDevice>();
    return [device](const std::string&) { return device; };
}

} // namespace avicap
