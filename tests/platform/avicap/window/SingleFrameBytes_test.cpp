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
// Compared with a macro of the header the test is built with; the other three versions are asked
// of the libraries as the test runs.
constexpr int PinnedTurboJpeg = 2001005;
// Compared through a std::string below, so the characters are compared and not two pointers.
constexpr const char* PinnedQt = "6.4.2";

using testing_support::LocalZone;

using MakeFrame = std::function<Frame(int i)>;

// Captured a second apart, so the stamp's text changes from frame to frame.
MakeFrame at(MakeFrame make)
{
    // The maker is copied into the returned function, which outlives this call. Frame 0 is
    // captured at second 1700000000 and frame 3 at 1700000003, so the times are the same on every
    // run.
    return [make](int i) {
        Frame frame = make(i);
        frame.captured = std::chrono::system_clock::from_time_t(1700000000 + i);
        return frame;
    };
}

// One recording to make: the encoder, whether its frames are stamped, the function that makes
// frame i, and the SHA-256 of the finished file. The name only labels a failure.
struct Case
{
    const char* name;
    EncoderKind kind;
    bool stamp;
    MakeFrame frame;
    const char* sha256;
};

// A file that cannot be opened is noted as a failure and the hash still returned, since an ASSERT
// cannot be used in a function that returns a value.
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
// Four frames take the mixed case below through each branch of its switch once.
constexpr int Frames = 4;

} // namespace

TEST(SingleFrameBytes, AreThoseTheRecordingAlwaysMade)
{
    // One differing library is enough to skip the whole test: the same frames may then encode to
    // other bytes without anything being wrong here.
    if (avcodec_version() != PinnedAvcodec || swscale_version() != PinnedSwscale ||
        LIBJPEG_TURBO_VERSION_NUMBER != PinnedTurboJpeg || std::string(qVersion()) != PinnedQt)
        GTEST_SKIP() << "the hashes were taken with other libraries";
    // The stamp shows a time, so the zone is fixed for the test; otherwise the hashes of stamped
    // files would depend on the machine's own zone.
    const LocalZone zone("UTC");
    const auto bgr = at([](int i) { return bgrFrame(Width, Height, i); });
    const auto yuyv = at([](int i) { return yuyvFrame(Width, Height, i); });
    const auto jpeg = at([](int i) { return jpegFrame(Width, Height, i); });
    // 320x240 into a recording of 160x120, so the writer has to scale it.
    const auto largerJpeg = at([](int i) { return jpegFrame(Width * 2, Height * 2, i); });
    // Into one file of 160x120 go a BGR frame of that size, a JPEG of 192x144, a YUYV frame of
    // 320x240 and a BGR frame of 80x60: one larger by a fraction, one twice as large and one half
    // as large.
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
    // The pairs differ in one thing where they can, such as the same BGR frames with and without a
    // stamp, so that the failing names point to the path that changed.
    const Case cases[] = {
        {"camera JPEG as it is", EncoderKind::MotionJpeg, false, jpeg,
         "630a34356d68425824a7287a03787904b17aae5e973e0adc6bb9106c59b23a24"},
        {"camera JPEG stamped", EncoderKind::MotionJpeg, true, jpeg,
         "93ca8c5742e014e0fb84384ba6ecd03b2974c0d4a6dc1bd76ab3a54c6434be21"},
        {"camera JPEG scaled and stamped", EncoderKind::MotionJpeg, true, largerJpeg,
         "5a14d76309e6623ebe2ab2ad2de441b3b34d283d569ec6e22f5a33e55d4fd9f8"},
        {"camera JPEG into H.264", EncoderKind::H264, false, jpeg,
         "9866ad0cc473b0df30cc455414431de665ec310cfe8f4deeaed2df834544019b"},
        {"BGR stamped on its rows", EncoderKind::MotionJpeg, true, bgr,
         "e9995a163a812e663cd503b35f51f5f5fc4f93951d88d79eee77858a52c8e864"},
        {"BGR as it is", EncoderKind::MotionJpeg, false, bgr,
         "7edab86cf90062eab13f9b16911d233fbaac073889062995196818953ed74359"},
        {"BGR stamped on a copy, uncompressed", EncoderKind::Uncompressed, true, bgr,
         "efad595290be47931282ef10f717f89400c3fcc70d4eed31b63e2e8f45886bff"},
        {"BGR stamped on a copy, H.264", EncoderKind::H264, true, bgr,
         "828392d4b36ecf0282f407b9017ef0a7c2f68c8543a8800b208c5d0f46fc5376"},
        {"YUYV converted, uncompressed", EncoderKind::Uncompressed, false, yuyv,
         "01d66d33ab0ff0fbd050de41e17c7722d271158acee7792cb1d332a8d92e80de"},
        {"YUYV converted and stamped, lossless", EncoderKind::Lossless, true, yuyv,
         "7088b7cb6c70f5f9811c726d40e821364076ee35cabdea5bac41e701817e8721"},
        {"YUYV stamped on JPEG's planes", EncoderKind::MotionJpeg, true, yuyv,
         "fc7205378ed6686bf7a6d9b172e31c9bee0d96c7f80148253b92e249772ee3df"},
        {"YUYV stamped in H.264's own YUV", EncoderKind::H264, true, yuyv,
         "5e01817d8b1939fa619fe1c8e79108dda47ccd3fd971a27cbe69de8c518a1984"},
        {"sizes and formats changing, stamped", EncoderKind::MotionJpeg, true, mixed,
         "41f1e57aad871d2c1f7ed12287e7e6edc8a229e81985cf372bd8f0d93f0c8a5e"},
    };
    const auto kinds = FrameEncoder::available();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::find(kinds.begin(), kinds.end(), c.kind) == kinds.end())
            continue; // not in this libavcodec
        // A new folder for each case: opening a file that already exists takes it up again, and
        // the hash would then cover the frames of two cases.
        TempFolder folder;
        const std::string path = folder / "rec.avi";
        AviWriterSettings settings;
        settings.encoder.kind = c.kind;
        settings.width = Width;
        settings.height = Height;
        settings.stamp = c.stamp;
        settings.microSecPerFrame = 500000;
        // What the session tells is dropped here; the file's bytes are the whole check.
        auto session = SingleFrameSession::open(
            path, settings, [](int, const std::string&) {}, [](int, const std::string&) {});
        ASSERT_TRUE(session) << session.error();
        for (int i = 0; i < Frames; ++i) {
            // A refused frame ends the whole test, the later cases included, while a wrong hash
            // below is noted and the next case still runs.
            const Result written = (*session)->write(c.frame(i));
            ASSERT_TRUE(written) << written.error();
        }
        const Result completed = (*session)->complete();
        ASSERT_TRUE(completed) << completed.error();
        // The worker may still have jobs for this file, so the hash waits until its queue is
        // empty.
        win::IoWorker::instance().drain();
        EXPECT_EQ(sha256(path), c.sha256);
    }
}
