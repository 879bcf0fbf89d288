// SPDX-License-Identifier: GPL-2.0-or-later
// A frame's way to its chunk, without a file: each way compared with its pieces done by hand, the
// stamp drawn on its own rows as on a whole copy, frames of changing sizes and formats through one
// pipeline as through a fresh one each, and frames that cannot be read.
#include "platform/avicap/encode/FramePipeline.h"

#include "platform/avicap/base/Frame.h"
#include "platform/avicap/picture/FrameStamp.h"
#include "platform/avicap/picture/JpegPlanes.h"
#include "platform/avicap/picture/PixelConverter.h"
#include "platform/avicap/picture/TurboJpeg.h"
#include "support/avicap/base/TestFrames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace avicap;
using testing_support::bgrFrame;
using testing_support::jpegFrame;
using testing_support::yuyvFrame;

namespace {

constexpr int Width = 160;
constexpr int Height = 120;

using Picture = std::vector<std::uint8_t>;

FramePipelineSettings settingsFor(EncoderKind kind, bool stamp, int width = Width,
                                  int height = Height)
{
    FramePipelineSettings settings;
    settings.encoder.kind = kind;
    settings.width = width;
    settings.height = height;
    settings.stamp = stamp;
    return settings;
}

std::unique_ptr<FramePipeline> pipelineFor(const FramePipelineSettings& settings)
{
    auto made = FramePipeline::create(settings);
    EXPECT_TRUE(made) << made.error();
    return std::move(made).valueOr(nullptr);
}

Frame at(Frame frame, int second)
{
    frame.captured = std::chrono::system_clock::from_time_t(1711926000 + second);
    return frame;
}

Picture bytesOf(const Expected<EncodedChunk>& chunk)
{
    EXPECT_TRUE(chunk) << chunk.error();
    return chunk ? Picture(chunk->data, chunk->data + chunk->size) : Picture();
}

// The pieces by hand: what a picture of the file's size becomes in an encoder of its own.
Picture encodedBy(EncoderKind kind, const Picture& bgr)
{
    auto encoder = FrameEncoder::create(EncoderChoice{kind}, Width, Height);
    EXPECT_TRUE(encoder) << encoder.error();
    EncodedPicture out;
    EXPECT_TRUE((*encoder)->encode(bgr.data(), Width * 3, out));
    return out.data;
}

Picture stamped(Picture bgr, const Frame& frame, int width = Width, int height = Height)
{
    FrameStamp().draw(bgr.data(), width, height, width * 3, frame.captured);
    return bgr;
}

Picture decodedJpeg(const Picture& jpeg)
{
    Picture bgr;
    EXPECT_TRUE(TurboJpeg().decompress(jpeg.data(), jpeg.size(), bgr));
    return bgr;
}

Picture converted(const Frame& frame)
{
    Picture bgr(std::size_t(Width) * Height * 3);
    EXPECT_TRUE(PixelConverter().toBgr24(frame, bgr.data(), Width * 3, Width, Height));
    return bgr;
}

// A YUV camera's frame to Motion JPEG: JPEG's own planes, stamped there, encoded from them.
Picture fromPlanes(const Frame& frame, bool stamp)
{
    JpegPlanes planes;
    EXPECT_TRUE(planes.fill(frame));
    if (stamp)
        FrameStamp().drawPlanes(planes.planes(), planes.strides(), Width, Height, frame.captured);
    Picture jpeg;
    EXPECT_TRUE(
        TurboJpeg().compressPlanes(planes.planes(), planes.strides(), Width, Height, 85, jpeg));
    return jpeg;
}

struct Way
{
    const char* name;
    EncoderKind kind;
    bool stamp;
    Frame frame;
    std::function<Picture(const Frame&)> expected;
};

} // namespace

TEST(FramePipeline, EachFrameTakesItsWayToTheChunk)
{
    const Frame jpeg = at(jpegFrame(Width, Height, 1), 0);
    const Frame bgr = at(bgrFrame(Width, Height, 2), 0);
    const Frame yuyv = at(yuyvFrame(Width, Height, 3), 0);
    const auto raw = EncoderKind::Uncompressed;
    const Way ways[] = {
        {"camera JPEG, Motion JPEG, nothing drawn: as it is", EncoderKind::MotionJpeg, false, jpeg,
         [](const Frame& f) { return f.data; }},
        {"camera JPEG, other encoder: decoded", raw, false, jpeg,
         [](const Frame& f) { return encodedBy(EncoderKind::Uncompressed, decodedJpeg(f.data)); }},
        {"camera JPEG stamped: decoded and drawn on", raw, true, jpeg,
         [](const Frame& f) {
             return encodedBy(EncoderKind::Uncompressed, stamped(decodedJpeg(f.data), f));
         }},
        {"BGR of the size: as it is", raw, false, bgr,
         [](const Frame& f) { return encodedBy(EncoderKind::Uncompressed, f.data); }},
        {"BGR of the size stamped: on a copy", raw, true, bgr,
         [](const Frame& f) { return encodedBy(EncoderKind::Uncompressed, stamped(f.data, f)); }},
        {"YUYV: converted", raw, false, yuyv,
         [](const Frame& f) { return encodedBy(EncoderKind::Uncompressed, converted(f)); }},
        {"YUYV, Motion JPEG: JPEG's planes, no RGB", EncoderKind::MotionJpeg, false, yuyv,
         [](const Frame& f) { return fromPlanes(f, false); }},
        {"YUYV, Motion JPEG stamped: drawn on JPEG's planes", EncoderKind::MotionJpeg, true, yuyv,
         [](const Frame& f) { return fromPlanes(f, true); }},
        {"YUYV stamped: converted and drawn on", raw, true, yuyv,
         [](const Frame& f) {
             return encodedBy(EncoderKind::Uncompressed, stamped(converted(f), f));
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const Frame before = way.frame;
        auto pipeline = pipelineFor(settingsFor(way.kind, way.stamp));
        ASSERT_TRUE(pipeline);
        EXPECT_TRUE(bytesOf(pipeline->encode(way.frame)) == way.expected(way.frame));
        EXPECT_TRUE(way.frame.data == before.data) << "the driver's frame was drawn on";
    }
}

TEST(FramePipeline, CameraJpegAsItIsIsTheFramesOwnBytesNotACopy)
{
    const Frame jpeg = jpegFrame(Width, Height, 1);
    auto pipeline = pipelineFor(settingsFor(EncoderKind::MotionJpeg, false));
    ASSERT_TRUE(pipeline);
    const auto chunk = pipeline->encode(jpeg);
    ASSERT_TRUE(chunk) << chunk.error();
    EXPECT_EQ(chunk->data, jpeg.data.data());
    EXPECT_EQ(chunk->size, jpeg.data.size());
    EXPECT_TRUE(chunk->keyFrame);
    // Of another size, it is scaled to the file's, so encoded anew.
    const auto scaled = pipeline->encode(jpegFrame(Width * 2, Height * 2, 1));
    ASSERT_TRUE(scaled) << scaled.error();
    Picture bgr;
    const auto size = TurboJpeg().decompress(scaled->data, scaled->size, bgr);
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(size->width, Width);
    EXPECT_EQ(size->height, Height);
}

// Motion JPEG takes the picture row by row: only the stamp's rows are copied to be drawn on. The
// pictures must be those of a stamp drawn on a copy of the whole frame, at sizes where the stamp
// covers part of the picture, odd rows, or all of it.
TEST(FramePipeline, TheStampOnItsOwnRowsGivesThePictureOfTheStampOnAWholeCopy)
{
    struct Size
    {
        int width;
        int height;
    };
    for (const Size size : {Size{320, 240}, Size{641, 479}, Size{16, 8}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        auto pipeline =
            pipelineFor(settingsFor(EncoderKind::MotionJpeg, true, size.width, size.height));
        ASSERT_TRUE(pipeline);
        TurboJpeg jpeg;
        for (int second : {0, 0, 1}) { // the same second twice: the stamp's box is reused
            const Frame frame = at(bgrFrame(size.width, size.height, second + 7), second);
            const Frame before = frame;
            Picture got;
            const Picture chunk = bytesOf(pipeline->encode(frame));
            ASSERT_TRUE(jpeg.decompress(chunk.data(), chunk.size(), got));
            EXPECT_TRUE(frame.data == before.data) << "the driver's frame was drawn on";
            Picture whole;
            ASSERT_TRUE(jpeg.compress(stamped(frame.data, frame, size.width, size.height).data(),
                                      size.width, size.height, size.width * 3, 85, whole));
            EXPECT_TRUE(got == decodedJpeg(whole)) << "second " << second;
        }
    }
}

// The buffers are shared between the ways: each frame's chunk must not depend on the frames
// before it, whatever their sizes and formats.
TEST(FramePipeline, FramesOfChangingSizesAndFormatsComeOutAsThroughAFreshPipeline)
{
    const std::vector<Frame> frames{
        at(jpegFrame(Width, Height, 1), 0), at(jpegFrame(Width * 2, Height * 2, 2), 0),
        at(bgrFrame(Width, Height, 3), 1),  at(yuyvFrame(Width / 2, Height / 2, 4), 1),
        at(jpegFrame(Width, Height, 5), 2), at(bgrFrame(Width + 32, Height + 24, 6), 2),
        at(yuyvFrame(Width, Height, 7), 3), at(bgrFrame(Width, Height, 8), 3),
    };
    for (const EncoderKind kind : {EncoderKind::MotionJpeg, EncoderKind::Uncompressed}) {
        SCOPED_TRACE(FrameEncoder::name(kind));
        auto pipeline = pipelineFor(settingsFor(kind, true));
        ASSERT_TRUE(pipeline);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            auto fresh = pipelineFor(settingsFor(kind, true));
            ASSERT_TRUE(fresh);
            EXPECT_TRUE(bytesOf(pipeline->encode(frames[i])) == bytesOf(fresh->encode(frames[i])))
                << "frame " << i;
        }
    }
}

TEST(FramePipeline, FramesThatCannotBeReadFailWithTheReasonAndTheNextOneGoesThrough)
{
    Frame brokenJpeg = jpegFrame(Width, Height, 1);
    brokenJpeg.data.resize(20);
    Frame shortBgr = bgrFrame(Width, Height, 2);
    shortBgr.data.resize(shortBgr.data.size() / 2);
    Frame shortYuyv = yuyvFrame(Width, Height, 3);
    shortYuyv.data.resize(10);
    Frame empty;
    empty.jpeg = true;
    // H.264 too: a YUV camera's frame goes into its own picture there.
    std::vector<EncoderKind> kinds{EncoderKind::MotionJpeg};
    for (EncoderKind kind : FrameEncoder::available())
        if (kind == EncoderKind::H264)
            kinds.push_back(kind);
    for (const EncoderKind kind : kinds)
        for (const bool stamp : {false, true}) {
            SCOPED_TRACE(FrameEncoder::name(kind));
            auto pipeline = pipelineFor(settingsFor(kind, stamp));
            ASSERT_TRUE(pipeline);
            for (const Frame* bad : {&brokenJpeg, &shortBgr, &shortYuyv, &empty}) {
                const auto chunk = pipeline->encode(*bad);
                ASSERT_FALSE(chunk);
                EXPECT_NE(chunk.error(), "");
            }
            EXPECT_TRUE(pipeline->encode(bgrFrame(Width, Height, 4)));
            EXPECT_TRUE(pipeline->encode(yuyvFrame(Width, Height, 5)));
        }
}
