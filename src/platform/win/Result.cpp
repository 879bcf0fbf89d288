// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/Result.h"

#include <cstring>

namespace win {

// Joins the caller's label and strerror's text into one message; the failure built from it also
// carries the number.
std::string errnoMessage(const std::string& what, int errorNumber)
{
    return what + ": " + std::strerror(errorNumber);
}

Result errnoFailure(const std::string& what, int errorNumber)
{
    return Result::failure(errnoMessage(what, errorNumber), errorNumber);
}

} // namespace win
