// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A YUYV camera for the benchmarks: the test pattern's frames as a webcam sends them, and the
// limit a YUYV camera's Motion JPEG is measured against: the frame's planes taken apart (Y
// copied, the chroma of two rows averaged into 4:2:0; no range or matrix) and encoded by
// tjCompressFromYUVPlanes.

#include "platform/avicap/base/Frame.h"
#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"
#include "platform/avicap/picture/PixelConverter.h"
#include "platform/avicap/picture/TurboJpeg.h"
#include "platform/win/Clock.h"

#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bench {

// The number of frames cameraFrames makes; taken 40 ms apart, they span 280 ms of simulated time
// from first to last.
constexpr int FramesInTurn = 8;

// Eight successive test-pattern frames as a webcam would send them: YUYV, Rec. 601, limited.
inline std::vector<avicap::Frame> cameraFrames(int width, int height)
{
    avicap::TestPatternDriver driver;
    (void)driver.connect();
    // Starts from the driver's own format so that only the size is changed.
    avicap::VideoFormat format = driver.format();
    format.width = width;
    format.height = height;
    (void)driver.setFormat(format);
    // Simulated time lets the loop step 40 ms per frame without sleeping.
    win::Clock::simulate(std::chrono::system_clock::now());
    avicap::PixelConverter converter;
    std::vector<avicap::Frame> frames;
    for (int i = 0; i < FramesInTurn; ++i) {
        win::Clock::advance(std::chrono::milliseconds(40));
        const auto bgr = driver.newestFrame().value();
        avicap::Frame frame;
        frame.width = width;
        frame.height = height;
        frame.pixelFormat = AV_PIX_FMT_YUYV422;
        frame.colorSpace = AVCOL_SPC_SMPTE170M;
        frame.colorRange = AVCOL_RANGE_MPEG;
        // Two bytes a pixel, since each pair of pixels shares one U and one V: 640x480 takes
        // 614400 bytes. The cast comes first so that the product is computed in size_t.
        frame.data.resize(static_cast<std::size_t>(width) * height * 2);
        const std::uint8_t* src[4] = {bgr->data.data(), nullptr, nullptr, nullptr};
        // The picture is read as packed BGR, three bytes a pixel with no padding between rows.
        const int srcLines[4] = {width * 3, 0, 0, 0};
        std::uint8_t* dst[4] = {frame.data.data(), nullptr, nullptr, nullptr};
        const int dstLines[4] = {width * 2, 0, 0, 0};
        (void)converter.convert(src, srcLines, AV_PIX_FMT_BGR24, width, height, dst, dstLines,
                                AV_PIX_FMT_YUYV422, width, height);
        frame.sequence = static_cast<std::uint64_t>(i);
        frames.push_back(std::move(frame));
    }
    // The clock is shared with code outside this function, so it must go back to real time before
    // returning.
    win::Clock::useSystemClock();
    return frames;
}

// The limit's de-interleave: no range or matrix, just the planes.
inline void deinterleave(const avicap::Frame& frame, std::uint8_t* y, std::uint8_t* u,
                         std::uint8_t* v)
{
    const int width = frame.width;
    const int height = frame.height;
    // Chroma samples in a row. The width must be even, because the loops below take whole pixel
    // pairs.
    const int half = width / 2;
    for (int row = 0; row < height; row += 2) {
        const std::uint8_t* top = frame.data.data() + static_cast<std::size_t>(row) * width * 2;
        // With an odd height the last row is paired with itself: its chroma average leaves it
        // unchanged, and its luma is written twice to the same place.
        const std::uint8_t* bottom = row + 1 < height ? top + width * 2 : top;
        std::uint8_t* y0 = y + static_cast<std::size_t>(row) * width;
        std::uint8_t* y1 = row + 1 < height ? y0 + width : y0;
        std::uint8_t* uRow = u + static_cast<std::size_t>(row / 2) * half;
        std::uint8_t* vRow = v + static_cast<std::size_t>(row / 2) * half;
        int x = 0;
#if defined(__SSE2__)
        // In a little-endian 16-bit word of YUYV, the low byte is Y and the high byte is U or V.
        const __m128i low = _mm_set1_epi16(0x00FF);
        // Sixteen pixels are 32 bytes of YUYV, two registers for each row. The loads are unaligned
        // because a row may start at any address.
        for (; x + 16 <= width; x += 16) {
            const auto* t = reinterpret_cast<const __m128i*>(top + 2 * x);
            const auto* b = reinterpret_cast<const __m128i*>(bottom + 2 * x);
            const __m128i t0 = _mm_loadu_si128(t), t1 = _mm_loadu_si128(t + 1);
            const __m128i b0 = _mm_loadu_si128(b), b1 = _mm_loadu_si128(b + 1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x),
                             _mm_packus_epi16(_mm_and_si128(t0, low), _mm_and_si128(t1, low)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x),
                             _mm_packus_epi16(_mm_and_si128(b0, low), _mm_and_si128(b1, low)));
            // The average rounds halves up, as the scalar loop does: 100 and 103 give 102.
            const __m128i c0 = _mm_avg_epu16(_mm_srli_epi16(t0, 8), _mm_srli_epi16(b0, 8));
            const __m128i c1 = _mm_avg_epu16(_mm_srli_epi16(t1, 8), _mm_srli_epi16(b1, 8));
            // U V U V ... words: U in the low words of each pair.
            const __m128i us = _mm_packs_epi32(_mm_srli_epi32(_mm_slli_epi32(c0, 16), 16),
                                               _mm_srli_epi32(_mm_slli_epi32(c1, 16), 16));
            // V sits in the high word of each pair. The values stay within 255, so the signed pack
            // clamps nothing.
            const __m128i vs = _mm_packs_epi32(_mm_srli_epi32(c0, 16), _mm_srli_epi32(c1, 16));
            // The pack repeats its eight bytes, and only the low eight are stored: one U for every
            // two of the 16 pixels.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(uRow + x / 2), _mm_packus_epi16(us, us));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(vRow + x / 2), _mm_packus_epi16(vs, vs));
        }
#endif
        // Finishes what the vector loop leaves, or does the whole row without SSE2: at width 360
        // it takes the last 8 pixels.
        for (; x < width; x += 2) {
            y0[x] = top[2 * x];
            y0[x + 1] = top[2 * x + 2];
            y1[x] = bottom[2 * x];
            y1[x + 1] = bottom[2 * x + 2];
            uRow[x / 2] = static_cast<std::uint8_t>((top[2 * x + 1] + bottom[2 * x + 1] + 1) >> 1);
            vRow[x / 2] = static_cast<std::uint8_t>((top[2 * x + 3] + bottom[2 * x + 3] + 1) >> 1);
        }
    }
}

// Keeps its compressor and buffers between calls, so encoding frames of one size again need not
// reallocate the planes.
class YuyvLimit
{
public:
    // Encodes a YUYV frame as the limit does; false when TurboJPEG fails.
    bool encode(const avicap::Frame& frame, int quality)
    {
        const int width = frame.width;
        const int height = frame.height;
        const std::size_t lumaBytes = static_cast<std::size_t>(width) * height;
        // Rounds the rows up to match deinterleave: height 5 gives chroma rows for source rows 0,
        // 2 and 4.
        const std::size_t chromaBytes = static_cast<std::size_t>(width / 2) * ((height + 1) / 2);
        // Must come before the plane pointers are taken, as resizing may move the storage.
        m_planes.resize(lumaBytes + 2 * chromaBytes);
        std::uint8_t* const y = m_planes.data();
        std::uint8_t* const u = y + lumaBytes;
        std::uint8_t* const v = u + chromaBytes;
        deinterleave(frame, y, u, v);
        const std::uint8_t* const planes[3] = {y, u, v};
        const int strides[3] = {width, width / 2, width / 2};
        return static_cast<bool>(
            m_jpeg.compressPlanes(planes, strides, width, height, quality, m_out));
    }
    // Refers to the object's own buffer, which the next encode reuses.
    const std::vector<std::uint8_t>& out() const { return m_out; }

private:
    // Y, U and V back to back, without padding.
    std::vector<std::uint8_t> m_planes;
    avicap::TurboJpeg m_jpeg;
    std::vector<std::uint8_t> m_out;
};

} // namespace bench
