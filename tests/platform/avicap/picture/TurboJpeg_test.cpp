// SPDX-License-Identifier: GPL-2.0-or-later
// The JPEG encoder from one pointer per row gives the very bytes of the whole-picture encoder,
// and fails with a reason rather than writing past its buffer.
#include "platform/avicap/picture/TurboJpeg.h"

#include "support/avicap/base/TestFrames.h"

#include <gtest/gtest.h>

using namespace avicap;
using testing_support::bgrFrame;

namespace {

struct Picture
{
    int width;
    int height;
    int quality;
};

void PrintTo(const Picture& p, std::ostream* os)
{
    *os << p.width << "x" << p.height << " at quality " << p.quality;
}

class TurboJpegRows : public testing::TestWithParam<Picture>
{
};

} // namespace

TEST_P(TurboJpegRows, RowsGiveTheBytesOfTheWholePicture)
{
    const Picture p = GetParam();
    const Frame frame = bgrFrame(p.width, p.height, p.quality);
    const std::size_t stride = static_cast<std::size_t>(p.width) * 3;
    // Rows from two places, as the stamp's rows come from a copy.
    std::vector<std::uint8_t> copy(frame.data.begin(), frame.data.begin() + stride * 2);
    std::vector<const std::uint8_t*> rows;
    for (int y = 0; y < p.height; ++y)
        rows.push_back(y < 2 ? copy.data() + y * stride : frame.data.data() + y * stride);

    TurboJpeg whole;
    TurboJpeg byRows;
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(whole.compress(frame.data.data(), p.width, p.height, static_cast<int>(stride),
                               p.quality, expected));
    // Twice: the encoder is set up anew for each picture.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(byRows.compressRows(rows.data(), p.width, p.height, p.quality, got));
        EXPECT_TRUE(got == expected)
            << "run " << run << ": " << got.size() << " bytes against " << expected.size();
    }
    std::vector<std::uint8_t> decoded;
    const Expected<JpegSize> size = whole.decompress(got.data(), got.size(), decoded);
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(size->width, p.width);
    EXPECT_EQ(size->height, p.height);
    EXPECT_EQ(decoded.size(), static_cast<std::size_t>(p.width) * p.height * 3);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TurboJpegRows,
                         testing::Values(Picture{320, 240, 85}, Picture{17, 9, 85},
                                         Picture{641, 479, 1}, Picture{640, 480, 50},
                                         Picture{320, 240, 96}, Picture{1920, 1080, 100}));

TEST(TurboJpeg, RowsOfAnImpossibleSizeFailWithTheReason)
{
    TurboJpeg jpeg;
    std::vector<std::uint8_t> row(3 * 70000);
    std::vector<const std::uint8_t*> rows(1, row.data());
    std::vector<std::uint8_t> out;
    // JPEG pictures end at 65535 pixels a side: libjpeg's own error comes back as a failure.
    const Result r = jpeg.compressRows(rows.data(), 70000, 1, 85, out);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("Cannot encode a JPEG picture"), std::string::npos) << r.error();
    // The encoder works again afterwards.
    const Frame frame = bgrFrame(16, 16, 1);
    std::vector<const std::uint8_t*> small;
    for (int y = 0; y < 16; ++y)
        small.push_back(frame.data.data() + y * 48);
    EXPECT_TRUE(jpeg.compressRows(small.data(), 16, 16, 85, out));
}

TEST(TurboJpeg, ReadsTheSizeFromTheHeadersAndRefusesATornOne)
{
    TurboJpeg jpeg;
    const Frame frame = bgrFrame(33, 17, 5);
    std::vector<std::uint8_t> encoded;
    ASSERT_TRUE(jpeg.compress(frame.data.data(), 33, 17, 33 * 3, 85, encoded));
    const Expected<JpegSize> size = jpeg.readSize(encoded.data(), encoded.size());
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(size->width, 33);
    EXPECT_EQ(size->height, 17);

    const Expected<JpegSize> torn = jpeg.readSize(encoded.data(), 19);
    ASSERT_FALSE(torn);
    EXPECT_NE(torn.error().find("Cannot read a JPEG picture"), std::string::npos) << torn.error();
}
