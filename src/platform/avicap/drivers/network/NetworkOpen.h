// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A camera's connection opened as its kind asks: RTSP over TCP or UDP, an HTTP Motion JPEG
// stream read through a byte budget, each with libavformat's options for the camera (its TLS
// check, the program's user agent) and the interrupt that bounds every wait.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/network/NetworkCamera.h"
#include "platform/avicap/drivers/network/NetworkStream.h"
#include "platform/avicap/drivers/network/NetworkUrl.h"

#include <memory>

struct AVDictionary;

namespace avicap {

class NetworkInterrupt;

struct AvDictionaryDeleter
{
    void operator()(AVDictionary* dictionary) const;
};
using AvDictionaryPtr = std::unique_ptr<AVDictionary, AvDictionaryDeleter>;

// The options every connection to the camera takes.
AvDictionaryPtr networkOptions(const NetworkCamera& camera, const NetworkUrl& url, bool tcp);

// Opens the stream (not a snapshot URL). A failure's text in plain words; the interrupt's
// cause when it ended the wait.
Expected<std::unique_ptr<NetworkStream>> openNetworkStream(const NetworkCamera& camera,
                                                           const NetworkUrl& url, bool tcp,
                                                           NetworkInterrupt& interrupt);

// The failure of a step the interrupt may have ended: its cause then, else the step's text.
std::string interruptedOr(const NetworkInterrupt& interrupt, const std::string& failure);

} // namespace avicap
