// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The capture service reports its failures in the platform's one shape (win::Result and
// win::Expected, under the service's own names here), and FFmpeg's failures in the same words.

#include "platform/win/Result.h"

#include <string>

namespace avicap {

using win::errnoFailure;
using win::errnoMessage;
using win::Expected;
using win::Result;

// "<what>: <FFmpeg's text for errorCode>".
std::string libavMessage(const std::string& what, int errorCode);

} // namespace avicap
