// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An open device node: closes itself, and turns failed ioctls into texts naming the call, the
// node and the cause.

#include "platform/avicap/V4l2Device.h"

#include <memory>
#include <string>

namespace avicap {

class V4l2Fd
{
public:
    // Opens path non-blocking; on failure valid() is false and error() says why.
    V4l2Fd(std::shared_ptr<V4l2Device> device, std::string path);
    ~V4l2Fd();
    V4l2Fd(const V4l2Fd&) = delete;
    V4l2Fd& operator=(const V4l2Fd&) = delete;

    bool valid() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    const std::string& path() const { return m_path; }
    const std::string& error() const { return m_openError; }
    V4l2Device& device() const { return *m_device; }
    const std::shared_ptr<V4l2Device>& sharedDevice() const { return m_device; }

    // 0 on success, else the errno (EINTR retried) with error set to the full text.
    int ioctl(unsigned long request, void* arg, std::string& error) const;
    // For calls whose failure is an answer (the end of an enumeration): only the errno.
    int ioctl(unsigned long request, void* arg) const;

private:
    std::shared_ptr<V4l2Device> m_device;
    std::string m_path;
    std::string m_openError;
    int m_fd = -1;
};

} // namespace avicap
