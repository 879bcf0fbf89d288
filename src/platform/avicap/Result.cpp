// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/Result.h"

#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

namespace avicap {

// Builds failure texts of the form "<what>: <reason>", the reason coming from strerror() or
// av_strerror(); errnoFailure() puts errnoMessage()'s text into a Result together with the number
// itself.
std::string errnoMessage(const std::string& what, int errorNumber)
{
    return what + ": " + std::strerror(errorNumber);
}

Result errnoFailure(const std::string& what, int errorNumber)
{
    return Result::failure(errnoMessage(what, errorNumber), errorNumber);
}

std::string libavMessage(const std::string& what, int errorCode)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return what + ": " + text;
}

} // namespace avicap
