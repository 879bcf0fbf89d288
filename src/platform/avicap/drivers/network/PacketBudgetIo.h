// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An HTTP stream's bytes handed to the demuxer through an AVIOContext of our own, which counts
// them: a camera that sends more than a picture's worth without a picture coming out (a "frame"
// of 200 MB, a part header that never ends) is cut off before it costs the memory. The source is
// an opened AVIOContext (owned) or, for the fuzz target, bytes in memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct AVIOContext;

namespace avicap {

class PacketBudgetIo
{
public:
    static constexpr std::size_t BufferBytes = 64 * 1024;

    // From an opened AVIOContext, closed with this object.
    static std::unique_ptr<PacketBudgetIo> wrap(AVIOContext* source, std::size_t budget);
    // From bytes that outlive this object.
    static std::unique_ptr<PacketBudgetIo> fromMemory(const std::uint8_t* data, std::size_t size,
                                                      std::size_t budget);
    ~PacketBudgetIo();
    PacketBudgetIo(const PacketBudgetIo&) = delete;
    PacketBudgetIo& operator=(const PacketBudgetIo&) = delete;

    // What the demuxer reads from (AVFormatContext::pb with AVFMT_FLAG_CUSTOM_IO).
    AVIOContext* context() const { return m_context; }
    // The source, for its HTTP options (mime_type); null for memory.
    AVIOContext* source() const { return m_source; }

    // A picture came out: the count starts again.
    void renew() { m_used = 0; }
    bool exhausted() const { return m_exhausted; }
    std::size_t budget() const { return m_budget; }

private:
    PacketBudgetIo(std::size_t budget) : m_budget(budget) {}
    bool makeContext();
    static int read(void* self, std::uint8_t* buffer, int size);

    AVIOContext* m_source = nullptr;
    const std::uint8_t* m_memory = nullptr;
    std::size_t m_memorySize = 0;
    std::size_t m_memoryRead = 0;
    AVIOContext* m_context = nullptr;
    std::size_t m_budget;
    std::size_t m_used = 0;
    bool m_exhausted = false;
};

} // namespace avicap
