// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// JPEG pictures through libjpeg-turbo's TurboJPEG API, with its handles owned here.

#include "platform/avicap/base/Result.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace avicap {

struct JpegSize
{
    int width = 0;
    int height = 0;
};

class TurboJpeg
{
public:
    TurboJpeg();
    ~TurboJpeg();
    TurboJpeg(const TurboJpeg&) = delete;
    TurboJpeg& operator=(const TurboJpeg&) = delete;

    // Encodes packed BGR24 rows (stride bytes apart) at quality 1..100, 4:2:0, into out (resized to
    // the picture's length; its capacity is kept for the next picture).
    Result compress(const std::uint8_t* bgr, int width, int height, int stride, int quality,
                    std::vector<std::uint8_t>& out);

    // The same picture from one pointer per row (height of them, each width * 3 bytes of BGR24),
    // so a picture changed in a few rows needs no whole copy. Gives the same bytes as compress.
    Result compressRows(const std::uint8_t* const* rows, int width, int height, int quality,
                        std::vector<std::uint8_t>& out);

    // Encodes Y, Cb and Cr planes at 4:2:0 (Cb and Cr of (width + 1) / 2 by (height + 1) / 2),
    // as JPEG holds them: full range, Rec. 601. No colour conversion.
    Result compressPlanes(const std::uint8_t* const planes[3], const int strides[3], int width,
                          int height, int quality, std::vector<std::uint8_t>& out);

    // Reads the picture size from a JPEG's headers.
    Expected<JpegSize> readSize(const std::uint8_t* jpeg, std::size_t size);

    // Decodes a JPEG into bgr as packed BGR24 rows of width * 3 bytes; gives the picture's size.
    Expected<JpegSize> decompress(const std::uint8_t* jpeg, std::size_t size,
                                  std::vector<std::uint8_t>& bgr);

private:
    struct HandleDeleter
    {
        void operator()(void* handle) const;
    };
    using Handle = std::unique_ptr<void, HandleDeleter>;

    struct RowEncoder; // libjpeg's compressor, set up as TurboJPEG sets up its own

    Result reserve(int width, int height);
    Result startCompressor();

    Handle m_compressor;
    std::unique_ptr<RowEncoder> m_rowEncoder;
    Handle m_decompressor;
    std::unique_ptr<unsigned char[]> m_buffer; // the encoder's output, of m_capacity bytes
    unsigned long m_capacity = 0;
};

} // namespace avicap
