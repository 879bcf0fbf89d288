// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One picture fetched from a camera's snapshot URL (one JPEG per HTTP request), through
// libavformat's HTTP client.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/network/NetworkUrl.h"
#include "platform/avicap/picture/TurboJpeg.h"

#include <cstdint>
#include <vector>

struct AVDictionary;
struct AVIOInterruptCB;

namespace avicap {

struct Snapshot
{
    std::vector<std::uint8_t> jpeg;
    JpegSize size;
};

// options: the HTTP client's (copied). Checks the answer's type and the picture.
Expected<Snapshot> fetchSnapshot(const NetworkUrl& url, const AVDictionary* options,
                                 const AVIOInterruptCB& interrupt, TurboJpeg& turbo);

} // namespace avicap
