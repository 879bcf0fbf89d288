// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Converts and scales pictures between FFmpeg pixel formats with libswscale, keeping its context
// for as long as the sizes and formats stay the same.

#include "platform/avicap/base/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace avicap {

struct Frame;

class PixelConverter
{
public:
    PixelConverter();
    ~PixelConverter();
    PixelConverter(const PixelConverter&) = delete;
    PixelConverter& operator=(const PixelConverter&) = delete;

    // Planes and line sizes as FFmpeg lays them out (up to four). A YUV source is read with the
    // matrix and range given; unspecified ones are libswscale's defaults (Rec. 601, limited, or
    // full for the "J" formats).
    Result convert(const std::uint8_t* const srcData[4], const int srcLinesize[4],
                   AVPixelFormat srcFormat, int srcWidth, int srcHeight,
                   std::uint8_t* const dstData[4], const int dstLinesize[4],
                   AVPixelFormat dstFormat, int dstWidth, int dstHeight,
                   AVColorSpace srcSpace = AVCOL_SPC_UNSPECIFIED,
                   AVColorRange srcRange = AVCOL_RANGE_UNSPECIFIED);

    // A raw driver frame, read with its colorimetry, into a picture of the given format and size
    // (its range and matrix libswscale's defaults for the format).
    Result convertFrame(const Frame& frame, std::uint8_t* const dstData[4],
                        const int dstLinesize[4], AVPixelFormat dstFormat, int dstWidth,
                        int dstHeight);

    // A raw driver frame, read with its colorimetry, into packed BGR24 rows of dstStride bytes at
    // the given size.
    Result toBgr24(const Frame& frame, std::uint8_t* dst, int dstStride, int dstWidth,
                   int dstHeight);

    int contextsMade() const { return m_contextsMade; } // libswscale contexts set up so far

private:
    struct ContextDeleter
    {
        void operator()(SwsContext* context) const;
    };
    // Narrower pictures are converted through padded buffers of our own.
    static constexpr int NarrowWidth = 64;
    // What the last rows' copy has after it for libswscale to read.
    static constexpr std::size_t TailPadding = 64;

    Result scaleInPlace(const std::uint8_t* const srcData[4], const int srcLinesize[4],
                        AVPixelFormat srcFormat, int srcWidth, int srcHeight,
                        std::uint8_t* const dstData[4], const int dstLinesize[4]);

    // What the context was made for: libswscale adds flags of its own to some conversions (RGB
    // to RGB), so its cached-context check would make a new one for every picture.
    struct Made
    {
        int srcWidth = 0, srcHeight = 0, dstWidth = 0, dstHeight = 0;
        AVPixelFormat srcFormat = AV_PIX_FMT_NONE, dstFormat = AV_PIX_FMT_NONE;
        bool operator==(const Made&) const = default;
    };
    std::unique_ptr<SwsContext, ContextDeleter> m_context;
    Made m_made;
    int m_contextsMade = 0;
    std::vector<std::uint8_t> m_narrowSource;
    std::vector<std::uint8_t> m_narrowTarget;
    std::vector<std::uint8_t> m_tail;
};

} // namespace avicap
