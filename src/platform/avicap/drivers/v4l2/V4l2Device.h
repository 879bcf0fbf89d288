// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The calls through which the V4L2 code reaches a device node, so that tests run it against a
// fake device. They behave like the system calls: -1 (or MAP_FAILED) with errno set on failure.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace avicap {

class V4l2Device
{
public:
    virtual ~V4l2Device() = default;

    virtual int open(const std::string& path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* mmap(std::size_t length, int prot, int flags, int fd, off_t offset) = 0;
    virtual int munmap(void* address, std::size_t length) = 0;
    // poll(2) on one descriptor: the returned events, 0 on timeout, -1 on failure.
    virtual int poll(int fd, short events, int timeoutMs) = 0;
};

// Gives the device behind a node path; the real one is libv4l2 over the kernel for every path.
using V4l2DeviceFactory = std::function<std::shared_ptr<V4l2Device>(const std::string& path)>;

} // namespace avicap
