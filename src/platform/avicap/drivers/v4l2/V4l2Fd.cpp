// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/v4l2/V4l2Fd.h"

#include "platform/avicap/drivers/v4l2/V4l2Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace avicap {

namespace {
std::string openError(const std::string& path, int errnoValue)
{
    return "Cannot open video device " + path + ": " + std::strerror(errnoValue);
}
} // namespace

V4l2Fd::V4l2Fd(std::shared_ptr<V4l2Device> device, std::string path, int fd)
    : m_device(std::move(device)), m_path(std::move(path)), m_fd(fd)
{
}

Expected<std::unique_ptr<V4l2Fd>> V4l2Fd::open(std::shared_ptr<V4l2Device> device, std::string path)
{
    // Without a device there is no errno to read, so ENODEV supplies the cause in the text.
    if (!device)
        return Result::failure(openError(path, ENODEV));
    // Non-blocking, so that asking for a buffer when none is filled returns at once instead of
    // halting the calling thread.
    const int fd = device->open(path, O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return Result::failure(openError(path, errno));
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<V4l2Fd>(new V4l2Fd(std::move(device), std::move(path), fd));
}

V4l2Fd::~V4l2Fd()
{
    // m_device is a member and is released only after this body, so the device object still exists
    // for the close.
    if (m_fd >= 0)
        m_device->close(m_fd);
}

int V4l2Fd::ioctl(unsigned long request, void* arg) const
{
    if (m_fd < 0)
        return EBADF;
    int result;
    do {
        result = m_device->ioctl(m_fd, request, arg);
    } while (result < 0 && errno == EINTR);
    // Returns the errno itself, not -1, and reads it only after a failure. Zero or a positive
    // result from the device counts as success.
    return result < 0 ? errno : 0;
}

Result V4l2Fd::call(unsigned long request, void* arg) const
{
    const int err = ioctl(request, arg);
    return err == 0 ? Result::success() : Result::failure(callError(request, err));
}

std::string V4l2Fd::callError(unsigned long request, int errnoValue) const
{
    return v4l2CallError(v4l2RequestName(request), m_path, errnoValue);
}

} // namespace avicap
