// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// FFmpeg's failure codes of a camera's connection in plain words, naming the camera's host:
// "the camera asks for a password", "192.0.2.10:554 refuses the connection".

#include <string>

namespace avicap {

class NetworkUrl;

std::string networkFailure(int errorCode, const NetworkUrl& url);

} // namespace avicap
