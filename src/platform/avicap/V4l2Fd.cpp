// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/V4l2Fd.h"

#include "platform/avicap/V4l2Error.h"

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

V4l2Fd::V4l2Fd(std::shared_ptr<V4l2Device> device, std::string path)
    : m_device(std::move(device)), m_path(std::move(path))
{
    // A null device is reported as ENODEV. m_fd stays -1, which keeps the destructor and ioctl
    // from using m_device.
    if (!m_device) {
        m_openError = openError(m_path, ENODEV);
        return;
    }
    m_fd = m_device->open(m_path, O_RDWR | O_NONBLOCK);
    if (m_fd < 0)
        m_openError = openError(m_path, errno);
}

V4l2Fd::~V4l2Fd()
{
    // The shared pointer keeps the device alive until the descriptor it opened is closed.
    if (m_fd >= 0)
        m_device->close(m_fd);
}

int V4l2Fd::ioctl(unsigned long request, void* arg) const
{
    if (m_fd < 0)
        return EBADF;
    int result;
    // A call interrupted by a signal is repeated. Otherwise errno is read only after a negative
    // result, and a positive result counts as success.
    do {
        result = m_device->ioctl(m_fd, request, arg);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? errno : 0;
}

int V4l2Fd::ioctl(unsigned long request, void* arg, std::string& error) const
{
    const int err = ioctl(request, arg);
    // On success error keeps its former text, so callers go by the returned number.
    if (err != 0)
        error = v4l2CallError(v4l2RequestName(request), m_path, err);
    return err;
}

} // namespace avicap
