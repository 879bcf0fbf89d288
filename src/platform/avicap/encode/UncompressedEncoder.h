// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Uncompressed DIB frames (BI_RGB): BGR24 rows bottom-up, each padded to four bytes, as every
// AVI player reads them.

#include "platform/avicap/encode/FrameEncoder.h"

namespace avicap {

class UncompressedEncoder : public FrameEncoder
{
public:
    UncompressedEncoder(int width, int height);

    const AviStreamFormat& streamFormat() const override { return m_format; }
    Result encode(const std::uint8_t* bgr, int stride, EncodedPicture& out) override;

private:
    AviStreamFormat m_format;
    int m_rowBytes;
};

} // namespace avicap
