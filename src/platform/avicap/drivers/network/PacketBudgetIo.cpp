// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/network/PacketBudgetIo.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace avicap {

// Puts a counting AVIOContext between a byte source and the demuxer. wrap and fromMemory set the
// source and then build the context, whose callback read takes bytes from either one and adds them
// to m_used. Once the budget is used up, reads fail until renew sets the count back. The object
// owns the wrapped source from the start, so it is closed even when wrap returns null.
std::unique_ptr<PacketBudgetIo> PacketBudgetIo::wrap(AVIOContext* source, std::size_t budget)
{
    std::unique_ptr<PacketBudgetIo> io(new PacketBudgetIo(budget));
    io->m_source = source;
    if (!io->makeContext())
        return nullptr;
    return io;
}

std::unique_ptr<PacketBudgetIo> PacketBudgetIo::fromMemory(const std::uint8_t* data,
                                                           std::size_t size, std::size_t budget)
{
    std::unique_ptr<PacketBudgetIo> io(new PacketBudgetIo(budget));
    io->m_memory = data;
    io->m_memorySize = size;
    if (!io->makeContext())
        return nullptr;
    return io;
}

bool PacketBudgetIo::makeContext()
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(BufferBytes));
    if (buffer == nullptr)
        return false;
    // The context keeps this as its opaque pointer, so the object has to stay at its address for
    // as long as the context is read.
    m_context =
        avio_alloc_context(buffer, BufferBytes, 0, this, &PacketBudgetIo::read, nullptr, nullptr);
    if (m_context == nullptr) {
        // On failure the buffer still belongs to the caller.
        av_free(buffer);
        return false;
    }
    m_context->seekable = 0;
    return true;
}

PacketBudgetIo::~PacketBudgetIo()
{
    if (m_context != nullptr) {
        // Freed through the context, because libavformat may have replaced the buffer allocated in
        // makeContext; avio_context_free does not free it.
        av_freep(&m_context->buffer);
        avio_context_free(&m_context);
    }
    if (m_source != nullptr)
        avio_closep(&m_source);
}

int PacketBudgetIo::read(void* self, std::uint8_t* buffer, int size)
{
    auto* io = static_cast<PacketBudgetIo*>(self);
    if (io->m_used >= io->m_budget) {
        io->m_exhausted = true;
        return AVERROR(EFBIG);
    }
    // With a budget of 100 and 90 used, a request for 64 is cut to 10; the next call then fails
    // with EFBIG.
    size = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(size), io->m_budget - io->m_used));
    int got = 0;
    if (io->m_source != nullptr) {
        got = avio_read_partial(io->m_source, buffer, size);
        // A read callback reports the end as AVERROR_EOF, not as 0.
        if (got == 0)
            got = AVERROR_EOF;
    } else {
        const std::size_t left = io->m_memorySize - io->m_memoryRead;
        if (left == 0)
            return AVERROR_EOF;
        got = static_cast<int>(std::min<std::size_t>(left, static_cast<std::size_t>(size)));
        std::memcpy(buffer, io->m_memory + io->m_memoryRead, static_cast<std::size_t>(got));
        io->m_memoryRead += static_cast<std::size_t>(got);
    }
    if (got > 0)
        io->m_used += static_cast<std::size_t>(got);
    return got;
}

} // namespace avicap
