// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/v4l2/V4l2Error.h"

#include <linux/videodev2.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

namespace avicap {

std::string v4l2RequestName(unsigned long request)
{
    // The array size has to grow with the list. Too small a size does not compile, and too large a
    // one leaves entries with number 0 and a null name, which a request of 0 would match.
    static constexpr std::array<std::pair<unsigned long, const char*>, 21> names{{
        {VIDIOC_QUERYCAP, "VIDIOC_QUERYCAP"},
        {VIDIOC_ENUM_FMT, "VIDIOC_ENUM_FMT"},
        {VIDIOC_ENUM_FRAMESIZES, "VIDIOC_ENUM_FRAMESIZES"},
        {VIDIOC_ENUM_FRAMEINTERVALS, "VIDIOC_ENUM_FRAMEINTERVALS"},
        {VIDIOC_G_FMT, "VIDIOC_G_FMT"},
        {VIDIOC_S_FMT, "VIDIOC_S_FMT"},
        {VIDIOC_G_PARM, "VIDIOC_G_PARM"},
        {VIDIOC_REQBUFS, "VIDIOC_REQBUFS"},
        {VIDIOC_QUERYBUF, "VIDIOC_QUERYBUF"},
        {VIDIOC_QBUF, "VIDIOC_QBUF"},
        {VIDIOC_DQBUF, "VIDIOC_DQBUF"},
        {VIDIOC_STREAMON, "VIDIOC_STREAMON"},
        {VIDIOC_STREAMOFF, "VIDIOC_STREAMOFF"},
        {VIDIOC_QUERYCTRL, "VIDIOC_QUERYCTRL"},
        {VIDIOC_QUERYMENU, "VIDIOC_QUERYMENU"},
        {VIDIOC_G_CTRL, "VIDIOC_G_CTRL"},
        {VIDIOC_S_CTRL, "VIDIOC_S_CTRL"},
        {VIDIOC_ENUMINPUT, "VIDIOC_ENUMINPUT"},
        {VIDIOC_G_INPUT, "VIDIOC_G_INPUT"},
        {VIDIOC_S_INPUT, "VIDIOC_S_INPUT"},
        {VIDIOC_TRY_FMT, "VIDIOC_TRY_FMT"},
    }};
    for (const auto& [number, name] : names)
        if (number == request)
            return name;
    // Large enough for a 64-bit request: 8 characters of prefix, 16 hex digits and the NUL make
    // 25.
    char text[32];
    std::snprintf(text, sizeof text, "ioctl 0x%lx", request);
    return text;
}

std::string v4l2CallError(const std::string& call, const std::string& path, int errnoValue)
{
    return call + " on " + path + ": " + std::strerror(errnoValue);
}

std::string v4l2FixedText(const unsigned char* text, std::size_t size)
{
    const char* chars = reinterpret_cast<const char*>(text);
    // strnlen stops at the first NUL or at size, so a full field is never read past its end.
    return std::string(chars, strnlen(chars, size));
}

std::string v4l2Truncated(std::string text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[cut] is the first byte to be dropped, and it exists because the text is longer than
    // maxBytes. With 80 bytes ending in a two-byte character, cut starts at 79 on the continuation
    // byte, moves back to 78 on the lead byte and stops, leaving 78 whole bytes.
    std::size_t cut = maxBytes;
    // Never split a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

} // namespace avicap
