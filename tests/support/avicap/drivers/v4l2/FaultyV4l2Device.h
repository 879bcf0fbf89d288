// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A device put between the V4L2 code and another device (a FakeV4l2Device, say) that answers as
// a faulty driver might: edits the answers of its ioctls, hands a filled buffer out twice, or
// refuses a mapping. Everything else goes through as it is.

#include "platform/avicap/drivers/v4l2/V4l2Device.h"

#include <linux/videodev2.h>

#include <functional>
#include <memory>

namespace testing_support {

class FaultyV4l2Device : public avicap::V4l2Device
{
public:
    explicit FaultyV4l2Device(std::shared_ptr<avicap::V4l2Device> device);

    // Runs before every ioctl: an errno fails the call without asking the device; 0 lets it
    // through.
    std::function<int(unsigned long request)> refuse;
    // Runs after every ioctl the device answered without an error; it may change the answer in
    // arg, or return an errno to fail the call with instead.
    std::function<int(unsigned long request, void* arg)> tamper;
    // Each buffer the device hands out with DQBUF is handed out again by the next DQBUF (the
    // descriptor reads readable meanwhile), as if it had been filled a second time.
    bool dequeueTwice = false;
    // The mappings after the first mapsAllowed ones fail with ENOMEM; negative: none fails.
    int mapsAllowed = -1;

    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    void* mmap(std::size_t length, int prot, int flags, int fd, off_t offset) override;
    int munmap(void* address, std::size_t length) override;
    int poll(int fd, short events, int timeoutMs) override;

private:
    std::shared_ptr<avicap::V4l2Device> m_device;
    int m_maps = 0;
    bool m_repeat = false; // the last buffer handed out is handed out again
    v4l2_buffer m_last{};
    v4l2_plane m_lastPlane{};
};

} // namespace testing_support
