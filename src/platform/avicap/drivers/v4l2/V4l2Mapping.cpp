// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/v4l2/V4l2Mapping.h"

#include "platform/avicap/drivers/v4l2/V4l2Error.h"
#include "platform/avicap/drivers/v4l2/V4l2Fd.h"

#include <cerrno>
#include <sys/mman.h>
#include <utility>

namespace avicap {

V4l2Mapping::~V4l2Mapping()
{
    reset();
}

// The source is left with a null address, so its destructor unmaps nothing and the buffer is
// unmapped once.
V4l2Mapping::V4l2Mapping(V4l2Mapping&& other) noexcept
    : m_device(std::move(other.m_device)), m_address(std::exchange(other.m_address, nullptr)),
      m_length(std::exchange(other.m_length, 0))
{
}

// The mapping held so far is released first, or its address would be lost. The self check keeps
// that reset from destroying the very mapping being moved.
V4l2Mapping& V4l2Mapping::operator=(V4l2Mapping&& other) noexcept
{
    if (this != &other) {
        reset();
        m_device = std::move(other.m_device);
        m_address = std::exchange(other.m_address, nullptr);
        m_length = std::exchange(other.m_length, 0);
    }
    return *this;
}

// The old mapping goes before the new one is made, and the members are set only on success, so a
// failure leaves the object empty.
Result V4l2Mapping::map(const V4l2Fd& fd, std::size_t length, std::uint32_t offset)
{
    reset();
    void* address = fd.device().mmap(length, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), offset);
    if (address == MAP_FAILED)
        return Result::failure(v4l2CallError("mmap", fd.path(), errno));
    m_device = fd.sharedDevice();
    m_address = address;
    m_length = length;
    return Result::success();
}

// The device must still be held for munmap, so it is released afterwards. Calling this again does
// nothing.
void V4l2Mapping::reset()
{
    if (m_address != nullptr)
        m_device->munmap(m_address, m_length);
    m_device.reset();
    m_address = nullptr;
    m_length = 0;
}

} // namespace avicap
