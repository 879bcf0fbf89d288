// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/network/NetworkPicture.h"

#include <algorithm>
#include <string>

namespace avicap {

namespace {

std::string sizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// Cameras pad their JPEGs to a multiple of some block: the end marker may sit a little before
// the end.
constexpr std::size_t EndMarkerSearch = 1024;

} // namespace

Result NetworkPicture::checkSize(int width, int height)
{
    if (width < MinSide || height < MinSide)
        return Result::failure("pictures of " + sizeText(width, height) +
                               " are too small to record (at least " + sizeText(MinSide, MinSide) +
                               ")");
    if (width > MaxSide || height > MaxSide || static_cast<long long>(width) * height > MaxPixels)
        return Result::failure("pictures of " + sizeText(width, height) +
                               " are larger than a camera's (at most " +
                               std::to_string(MaxPixels / 1000000) + " megapixels)");
    return Result::success();
}

Expected<JpegSize> NetworkPicture::checkJpeg(TurboJpeg& turbo, const std::uint8_t* data,
                                             std::size_t size)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return Result::failure("a picture is no JPEG (it lacks the JPEG start marker)");
    if (size > MaxJpegBytes)
        return Result::failure("a JPEG picture of " + std::to_string(size >> 20) +
                               " MiB is larger than a camera's");
    const std::size_t from = size > EndMarkerSearch ? size - EndMarkerSearch : 2;
    bool ended = false;
    for (std::size_t i = size - 2; i + 1 > from && !ended; --i)
        ended = data[i] == 0xFF && data[i + 1] == 0xD9;
    if (!ended)
        return Result::failure("a JPEG picture is cut short (it lacks its end marker)");
    const Expected<JpegSize> read = turbo.readSize(data, size);
    if (!read)
        return Result::failure("a JPEG picture's headers cannot be read: " + read.error());
    if (Result fits = checkSize(read->width, read->height); !fits)
        return fits;
    return read;
}

} // namespace avicap
