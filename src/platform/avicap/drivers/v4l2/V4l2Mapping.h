// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One memory-mapped streaming buffer of a device; unmapped when destroyed.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/v4l2/V4l2Device.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace avicap {

class V4l2Fd;

class V4l2Mapping
{
public:
    V4l2Mapping() = default;
    ~V4l2Mapping();
    V4l2Mapping(V4l2Mapping&& other) noexcept;
    V4l2Mapping& operator=(V4l2Mapping&& other) noexcept;
    V4l2Mapping(const V4l2Mapping&) = delete;
    V4l2Mapping& operator=(const V4l2Mapping&) = delete;

    // Maps length bytes at the buffer's offset.
    Result map(const V4l2Fd& fd, std::size_t length, std::uint32_t offset);
    void reset();

    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(m_address); }
    std::size_t length() const { return m_length; }

private:
    std::shared_ptr<V4l2Device> m_device; // a mapping outlives close(), not the device
    void* m_address = nullptr;
    std::size_t m_length = 0;
};

} // namespace avicap
