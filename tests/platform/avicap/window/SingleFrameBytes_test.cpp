// SPDX-License-Identifier: GPL-2.0-or-later
// The files single-frame recording makes, byte for byte, through every way a frame takes to its
// chunk: a camera's JPEG as it is, decoded and stamped, scaled; raw frames stamped on their rows,
// on a whole copy, as they are, converted; each encoder. A change of what reaches the file must be
// a decision, never a side effect of moving code. The hashes depend on the encoders' libraries
// and the stamp's font too: they are compared only with the libraries they were taken with.
#include "platform/avicap/window/SingleFrameSession.h"

#include "platform/avicap/base/Frame.h"
#include "platform/win/services/IoWorker.h"
#include "support/avicap/base/TestFrames.h"
#include "support/vcl/LocalZone.h"
#include "support/vcl/TempFolder.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QtGlobal>

#include <jconfig.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace avicap;
using testing_support::bgrFrame;
using testing_support::jpegFrame;
using testing_support::TempFolder;
using testing_support::yuyvFrame;

namespace {

// The libraries the hashes below were taken with.
constexpr unsigned PinnedAvcodec = 3876196;
constexpr unsigned PinnedSwscale = 395108;
constexpr int PinnedTurboJpeg = 2001005;
constexpr const char* PinnedQt = "6.4.2";

using testing_support::LocalZone;

using MakeFrame = std::function<Frame(int i)>;

// Captured a second apart, so the stamp's text changes from frame to frame.
MakeFrame at(MakeFrame make)
{
    return [make](int i) {
        Frame frame = make(i);
        frame.captured = std::chrono::system_clock::from_time_t(1700000000 + i);
        return frame;
    };
}

struct Case
{
    const char* name;
    EncoderKind kind;
    bool stamp;
    MakeFrame frame;
    const char* sha256;
};

std::string sha256(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

constexpr int Width = 160;
constexpr int Height = 120;
constexpr int Frames = 4;

} // namespace

TEST(SingleFrameBytes, AreThoseTheRecordingAlwaysMade)
{
    if (avcodec_version() != PinnedAvcodec || swscale_version() != PinnedSwscale ||
        LIBJPEG_TURBO_VERSION_NUMBER != PinnedTurboJpeg || std::string(qVersion()) != PinnedQt)
        GTEST_SKIP() << "the hashes were taken with other libraries";
    const LocalZone zone("UTC");
    const auto bgr = at([](int i) { return bgrFrame(Width, Height, i); });
    const auto yuyv = at([](int i) { return yuyvFrame(Width, Height, i); });
    const auto jpeg = at([](int i) { return jpegFrame(Width, Height, i); });
    const auto largerJpeg = at([](int i) { return jpegFrame(Width * 2, Height * 2, i); });
    const auto mixed = at([](int i) {
        switch (i % 4) {
        case 0:
            return bgrFrame(Width, Height, i);
        case 1:
            return jpegFrame(Width + 32, Height + 24, i);
        case 2:
            return yuyvFrame(Width * 2, Height * 2, i);
        default:
            return bgrFrame(Width / 2, Height / 2, i);
        }
    });
    const Case cases[] = {
        {"camera JPEG as it is", EncoderKind::MotionJpeg, false, jpeg,
         "feee28a5cd74a27d8ba5701d3d001e4852dec9ce2cdc3c7ef549a766ded9b8a3"},
        {"camera JPEG stamped", EncoderKind::MotionJpeg, true, jpeg,
         "5c77ec14bfdc8821738b2d40e738b1b4a2d909b3679082da042f316e7de6292c"},
        {"camera JPEG scaled and stamped", EncoderKind::MotionJpeg, true, largerJpeg,
         "5deabac2bcf6ebcc46530310ffb4dd13043f7b98dc540b77380afe98be3f8f0c"},
        {"camera JPEG into H.264", EncoderKind::H264, false, jpeg,
         "92bc849e7794de2c6c35789a37fc5be0b52cf40fa50d2e71f12692b285ceb7f2"},
        {"BGR stamped on its rows", EncoderKind::MotionJpeg, true, bgr,
         "6013788b3b8f50342196b6b50672b8068595efba058f432183f83bf997fec8a9"},
        {"BGR as it is", EncoderKind::MotionJpeg, false, bgr,
         "e6b30fe8e1b8dbb1ef40ecd31eed5206e8d3a3af1422c4857012bd3c32e93879"},
        {"BGR stamped on a copy, uncompressed", EncoderKind::Uncompressed, true, bgr,
         "1fece07ece2a8d0b97a674e86dbdd17b73a50b284d1ac28cfcac89a3390e9698"},
        {"BGR stamped on a copy, H.264", EncoderKind::H264, true, bgr,
         "f776099b06145868cd325d17018389f46eea8d6d6b118a447b63171ed1da7753"},
        {"YUYV converted, uncompressed", EncoderKind::Uncompressed, false, yuyv,
         "2a3394c00ad370f59877a7a00d6efc35d1071a3fa720cd59ef723e03239c4ecc"},
        {"YUYV converted and stamped, lossless", EncoderKind::Lossless, true, yuyv,
         "93c3e6904b9d7c8d84d0b33667ae63f41bb49a597d7ccdbd741c13c7afab9b0c"},
        {"YUYV stamped on JPEG's planes", EncoderKind::MotionJpeg, true, yuyv,
         "3e113a40f468c629ec1b60bd1dbc456015871005c5eeae549f842202e4334d02"},
        {"YUYV stamped in H.264's own YUV", EncoderKind::H264, true, yuyv,
         "ec3475206e4d884c9571ecd2de236705a380fd4e437a55fcbe0818b221a56f6b"},
        {"sizes and formats changing, stamped", EncoderKind::MotionJpeg, true, mixed,
         "64aac6275bfc7b23d447951e759dadd0efa5ff43c4ae588f610e4aba5aaf0ccf"},
    };
    const auto kinds = FrameEncoder::available();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::find(kinds.begin(), kinds.end(), c.kind) == kinds.end())
            continue; // not in this libavcodec
        TempFolder folder;
        const std::string path = folder / "rec.avi";
        AviWriterSettings settings;
        settings.encoder.kind = c.kind;
        settings.width = Width;
        settings.height = Height;
        settings.stamp = c.stamp;
        settings.microSecPerFrame = 500000;
        auto session = SingleFrameSession::open(
            path, settings, [](int, const std::string&) {}, [](int, const std::string&) {});
        ASSERT_TRUE(session) << session.error();
        for (int i = 0; i < Frames; ++i) {
            const Result written = (*session)->write(c.frame(i));
            ASSERT_TRUE(written) << written.error();
        }
        const Result completed = (*session)->complete();
        ASSERT_TRUE(completed) << completed.error();
        win::IoWorker::instance().drain();
        EXPECT_EQ(sha256(path), c.sha256);
    }
}
