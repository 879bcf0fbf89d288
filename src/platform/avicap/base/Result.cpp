// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/base/Result.h"

extern "C" {
#include <libavutil/error.h>
}

namespace avicap {

// Puts the caller's words before FFmpeg's text for an error code; an unknown code still gets a
// generic text.
std::string libavMessage(const std::string& what, int errorCode)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return what + ": " + text;
}

} // namespace avicap
