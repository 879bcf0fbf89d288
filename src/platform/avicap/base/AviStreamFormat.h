// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What an AVI file's stream headers say about its video: the codec tags, the picture size and the
// codec's private data. Two recordings can share a file only when these are equal.

#include <cstdint>
#include <vector>

namespace avicap {

constexpr std::uint32_t makeFourcc(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

struct AviStreamFormat
{
    std::uint32_t handler = 0;     // strh fccHandler
    std::uint32_t compression = 0; // biCompression; 0 is BI_RGB, bottom-up BGR rows
    std::uint16_t bitCount = 24;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> extradata; // follows the BITMAPINFOHEADER in strf
    bool intraOnly = true;               // every frame a key frame

    bool uncompressed() const { return compression == 0; }
    // The chunk id of the frames: "00db" for DIB frames, "00dc" for compressed ones.
    std::uint32_t chunkId() const
    {
        return uncompressed() ? makeFourcc('0', '0', 'd', 'b') : makeFourcc('0', '0', 'd', 'c');
    }
    bool operator==(const AviStreamFormat& o) const
    {
        return compression == o.compression && bitCount == o.bitCount && width == o.width &&
               height == o.height && extradata == o.extradata;
    }
};

} // namespace avicap
