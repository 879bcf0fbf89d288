// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/TurboJpeg.h"

#include <string>

#include <turbojpeg.h>

#include <climits>

namespace avicap {

// tjDestroy takes compressor and decompressor handles alike, so one deleter serves both.
void TurboJpeg::HandleDeleter::operator()(void* handle) const
{
    tjDestroy(handle);
}

TurboJpeg::TurboJpeg() = default;
TurboJpeg::~TurboJpeg() = default;

Result TurboJpeg::compress(const std::uint8_t* bgr, int width, int height, int stride, int quality,
                           std::vector<std::uint8_t>& out)
{
    // The handle is made at the first call and kept. After a failure it stays null, so the next
    // call tries again.
    if (!m_compressor) {
        m_compressor.reset(tjInitCompress());
        if (!m_compressor)
            return Result::failure(std::string("Cannot start the JPEG encoder: ") +
                                   tjGetErrorStr2(nullptr));
    }
    // A buffer of the worst-case size lets TurboJPEG write without reallocating. It is kept, and
    // never cleared: only the picture's own bytes are copied out.
    const unsigned long capacity = tjBufSize(width, height, TJSAMP_420);
    // tjBufSize reports bad dimensions as -1, which is the largest unsigned value. It has to be
    // caught before the comparison below, which would otherwise ask for a buffer of that size.
    if (capacity == static_cast<unsigned long>(-1))
        return Result::failure("Cannot encode a JPEG picture of " + std::to_string(width) + "x" +
                               std::to_string(height));
    // The buffer only grows: after a large picture, a smaller one reuses it as it is.
    if (m_capacity < capacity) {
        m_buffer = std::make_unique_for_overwrite<unsigned char[]>(capacity);
        m_capacity = capacity;
    }
    // A local copy of the pointer is passed because the call takes its address; ownership stays
    // with m_buffer.
    unsigned char* buffer = m_buffer.get();
    unsigned long size = m_capacity;
    // TJFLAG_NOREALLOC requires a buffer of at least tjBufSize for the same subsampling, so
    // TJSAMP_420 must match the call above. On return, size holds the length of the JPEG.
    if (tjCompress2(m_compressor.get(), bgr, width, stride, height, TJPF_BGR, &buffer, &size,
                    TJSAMP_420, quality, TJFLAG_NOREALLOC) != 0)
        return Result::failure(std::string("Cannot encode a JPEG picture: ") +
                               tjGetErrorStr2(m_compressor.get()));
    out.assign(buffer, buffer + size);
    return Result::success();
}

// Also creates the decompressor that decompress uses, so decompress has to call this first.
Result TurboJpeg::readSize(const std::uint8_t* jpeg, std::size_t size, int& width, int& height)
{
    if (!m_decompressor) {
        m_decompressor.reset(tjInitDecompress());
        if (!m_decompressor)
            return Result::failure(std::string("Cannot start the JPEG decoder: ") +
                                   tjGetErrorStr2(nullptr));
    }
    // Matters where unsigned long is narrower than size_t: the casts to it would cut the length.
    if (size > ULONG_MAX)
        return Result::failure("A JPEG picture too large to read");
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(m_decompressor.get(), jpeg, static_cast<unsigned long>(size), &width,
                            &height, &subsampling, &colorspace) != 0)
        return Result::failure(std::string("Cannot read a JPEG picture: ") +
                               tjGetErrorStr2(m_decompressor.get()));
    // A damaged header can pass with a size of nothing or below it (19 bytes gave 16 x -635293632).
    if (width <= 0 || height <= 0)
        return Result::failure("Cannot read a JPEG picture: its headers give a size of " +
                               std::to_string(width) + "x" + std::to_string(height));
    return Result::success();
}

Result TurboJpeg::decompress(const std::uint8_t* jpeg, std::size_t size,
                             std::vector<std::uint8_t>& bgr, int& width, int& height)
{
    if (Result header = readSize(jpeg, size, width, height); !header)
        return header;
    // The cast comes first so that the product is formed in size_t: 40000x30000 needs 3600000000
    // bytes, more than a 32-bit int holds.
    bgr.resize(static_cast<std::size_t>(width) * height * 3);
    // By now bgr has been resized, so after a failure its contents are not a usable picture.
    if (tjDecompress2(m_decompressor.get(), jpeg, static_cast<unsigned long>(size), bgr.data(),
                      width, width * 3, height, TJPF_BGR, 0) != 0)
        return Result::failure(std::string("Cannot decode a JPEG picture: ") +
                               tjGetErrorStr2(m_decompressor.get()));
    return Result::success();
}

} // namespace avicap
