// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The real device: libv4l2 over the kernel's V4L2 nodes, so that pixel formats a camera sends
// but few programs read are converted by the library; nodes that capture only multi-planar
// go to the kernel directly.

#include "platform/avicap/drivers/v4l2/V4l2Device.h"

namespace avicap {

class V4l2LibDevice final : public V4l2Device
{
public:
    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(std::size_t length, int prot, int flags, int fd, off_t offset) override;
    int munmap(void* address, std::size_t length) override;
    int poll(int fd, short events, int timeoutMs) override;

    // The factory for every node: one stateless device shared by all drivers.
    static V4l2DeviceFactory factory();
};

} // namespace avicap
