// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An open device node: closes itself, and turns failed ioctls into texts naming the call, the
// node and the cause.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/v4l2/V4l2Device.h"

#include <memory>
#include <string>

namespace avicap {

class V4l2Fd
{
public:
    // Opens path non-blocking.
    static Expected<std::unique_ptr<V4l2Fd>> open(std::shared_ptr<V4l2Device> device,
                                                  std::string path);
    ~V4l2Fd();
    V4l2Fd(const V4l2Fd&) = delete;
    V4l2Fd& operator=(const V4l2Fd&) = delete;

    int get() const { return m_fd; }
    const std::string& path() const { return m_path; }
    V4l2Device& device() const { return *m_device; }
    const std::shared_ptr<V4l2Device>& sharedDevice() const { return m_device; }

    // EINTR retried; a failure names the call, the node and the cause.
    Result call(unsigned long request, void* arg) const;
    // The text call() gives for a request that failed with errnoValue.
    std::string callError(unsigned long request, int errnoValue) const;
    // For calls whose failure is an answer (the end of an enumeration): only the errno.
    int ioctl(unsigned long request, void* arg) const;

private:
    V4l2Fd(std::shared_ptr<V4l2Device> device, std::string path, int fd);

    std::shared_ptr<V4l2Device> m_device;
    std::string m_path;
    int m_fd = -1;
};

} // namespace avicap
