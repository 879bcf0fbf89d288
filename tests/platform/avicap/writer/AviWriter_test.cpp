// SPDX-License-Identifier: GPL-2.0-or-later
// Single-frame recording read back as a player reads it: frame counts, sizes, codecs, frame
// periods, the frame bound, refused names, passthrough of a camera's JPEG, and completion.
#include "platform/avicap/writer/AviWriter.h"

#include "platform/avicap/base/Frame.h"
#include "platform/avicap/picture/FrameStamp.h"
#include "platform/avicap/picture/TurboJpeg.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/base/TestFrames.h"
#include "support/avicap/writer/PipelineWriter.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace avicap;
using testing::HasSubstr;
using testing_support::bgrFrame;
using testing_support::jpegFrame;
using testing_support::PipelineWriter;
using testing_support::probeVideo;
using testing_support::readPackets;
using testing_support::TempFolder;
using testing_support::yuyvFrame;

namespace {

// Only the encoder, size and frame period are set here; every other setting keeps its default.
// Tests that need the stamp off or a frame bound change that field on the returned value before
// opening the writer.
AviWriterSettings settingsFor(EncoderKind kind, int width, int height, std::uint32_t period)
{
    AviWriterSettings settings;
    settings.encoder.kind = kind;
    settings.width = width;
    settings.height = height;
    settings.microSecPerFrame = period;
    return settings;
}

// Binary mode keeps every byte as stored, and the empty braces make the end-of-stream iterator. A
// file that cannot be opened gives an empty string rather than an error, so a caller that must
// tell missing from empty has to check existence itself.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One recording to make and what the probe must report for it. The frame rate is text, the
// fraction 1000000 / period in lowest terms: 500000 gives "2/1", while 33333 shares no factor with
// 1000000 and stays "1000000/33333".
struct RoundTrip
{
    EncoderKind kind;
    int width;
    int height;
    std::uint32_t period;
    int frames;
    const char* codec;
    const char* frameRate;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoundTrip. Without it a failing case would be shown as raw bytes of the struct.
void PrintTo(const RoundTrip& c, std::ostream* os)
{
    *os << FrameEncoder::name(c.kind) << " " << c.width << "x" << c.height << ", " << c.period
        << " us per frame, " << c.frames << " frames";
}

class AviWriterRoundTrip : public testing::TestWithParam<RoundTrip>
{
};

} // namespace

TEST_P(AviWriterRoundTrip, PlayerReadsEveryFrameAtTheChosenSizeCodecAndPeriod)
{
    const RoundTrip c = GetParam();
    // Motion JPEG and uncompressed must work in every build, so they are never skipped. The other
    // kinds depend on how libavcodec was built, and a missing one skips the case instead of
    // failing it.
    if (c.kind != EncoderKind::MotionJpeg && c.kind != EncoderKind::Uncompressed) {
        const auto kinds = FrameEncoder::available();
        if (std::find(kinds.begin(), kinds.end(), c.kind) == kinds.end())
            GTEST_SKIP() << FrameEncoder::name(c.kind) << " is not in this libavcodec";
    }
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, settingsFor(c.kind, c.width, c.height, c.period)));
    for (int i = 0; i < c.frames; ++i) {
        const Result r = writer.writeFrame(bgrFrame(c.width, c.height, i));
        ASSERT_TRUE(r) << r.error();
    }
    EXPECT_EQ(writer.frameCount(), std::uint32_t(c.frames));
    // The file is closed explicitly, not by the destructor, so that a failure to complete it is
    // seen here and the probe below reads a finished file.
    ASSERT_TRUE(writer.close());

    const auto video = probeVideo(path);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.codecName, c.codec);
    EXPECT_EQ(video.width, c.width);
    EXPECT_EQ(video.height, c.height);
    EXPECT_EQ(video.frameRate, c.frameRate);
    // The count stored in the header and the count of frames actually read are checked separately:
    // a right header could hide lost frames, and a wrong one would mislead a player that trusts
    // it.
    EXPECT_EQ(video.headerFrames, c.frames);
    EXPECT_EQ(video.readFrames, c.frames);
    // Checked besides the ok flag, so that a probe that succeeded but left a message still fails
    // the test.
    EXPECT_EQ(video.error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, AviWriterRoundTrip,
    testing::Values(RoundTrip{EncoderKind::MotionJpeg, 320, 240, 500000, 5, "mjpeg", "2/1"},
                    RoundTrip{EncoderKind::MotionJpeg, 1280, 720, 33333, 2, "mjpeg",
                              "1000000/33333"},
                    RoundTrip{EncoderKind::Uncompressed, 160, 120, 1000000, 4, "rawvideo", "1/1"},
                    RoundTrip{EncoderKind::Lossless, 320, 240, 200000, 3, "ffv1", "5/1"},
                    RoundTrip{EncoderKind::H264, 640, 480, 500000, 6, "h264", "2/1"}),
    [](const testing::TestParamInfo<RoundTrip>& info) {
        // Builds names such as mjpeg_320x240. googletest requires them to be unique within the
        // suite and made of letters, digits and underscores, so a new case with the same codec and
        // size, even with another period, needs something more in its name.
        return std::string(info.param.codec) + "_" + std::to_string(info.param.width) + "x" +
               std::to_string(info.param.height);
    });

// The lossless encoders must give back the very pixels, the right way up.
TEST(AviWriter, UncompressedAndLosslessFramesDecodeToTheInputPixels)
{
    for (EncoderKind kind : FrameEncoder::available()) {
        if (kind != EncoderKind::Uncompressed && kind != EncoderKind::Lossless)
            continue;
        TempFolder folder;
        const std::string path = folder / "rec.avi";
        AviWriterSettings settings = settingsFor(kind, 160, 120, 500000);
        // The stamp would change pixels, and the comparison below allows no difference at all.
        settings.stamp = false;
        const Frame input = bgrFrame(160, 120, 3);
        {
            // The writer lives in an inner scope so that its destructor completes the file before
            // ffmpeg opens it.
            PipelineWriter writer;
            ASSERT_TRUE(writer.open(path, settings));
            ASSERT_TRUE(writer.writeFrame(input));
        }
        const std::string raw = folder / "frame.bgr";
        // As bgr24 raw video, ffmpeg writes rows from the top down with no padding, so the single
        // frame is 160 * 120 * 3 = 57600 bytes laid out like the input. A picture stored upside
        // down would therefore not match.
        ASSERT_TRUE(testing_support::runCommand(
            "ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgr24", raw}));
        const std::string decoded = fileBytes(raw);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both 57600-byte strings.
        EXPECT_TRUE(decoded == std::string(input.data.begin(), input.data.end()))
            << FrameEncoder::name(kind);
    }
}

TEST(AviWriter, FramesOfOtherFormatsAndSizesAreConvertedToTheFileSize)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, settingsFor(EncoderKind::MotionJpeg, 320, 240, 500000)));
    // The five inputs mix the cases: YUYV at the file's size, a larger BGR frame, a smaller JPEG,
    // a JPEG that already fits, and a YUYV frame of another shape, 16:9 into 4:3. All go into one
    // file, so the writer has to cope with the format changing between frames.
    for (const Frame& frame :
         {yuyvFrame(320, 240, 1), bgrFrame(640, 480, 2), jpegFrame(160, 120, 3),
          jpegFrame(320, 240, 4), yuyvFrame(1280, 720, 5)}) {
        const Result r = writer.writeFrame(frame);
        EXPECT_TRUE(r) << r.error();
    }
    ASSERT_TRUE(writer.close());
    const auto video = probeVideo(path);
    EXPECT_EQ(video.readFrames, 5);
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
}

TEST(AviWriter, CameraJpegOfTheFileSizeGoesInAsItIsWhenNothingIsDrawn)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    AviWriterSettings settings = settingsFor(EncoderKind::MotionJpeg, 320, 240, 500000);
    // Passthrough needs all three: JPEG input, the file's own size and no stamp. With the stamp
    // left on, the frame is encoded again, as the next test shows.
    settings.stamp = false;
    std::vector<Frame> frames{jpegFrame(320, 240, 1), jpegFrame(320, 240, 2),
                              jpegFrame(320, 240, 3)};
    {
        PipelineWriter writer;
        ASSERT_TRUE(writer.open(path, settings));
        for (const Frame& frame : frames)
            ASSERT_TRUE(writer.writeFrame(frame));
    }
    const auto packets = readPackets(path);
    // Fatal on purpose: the loop below indexes the packets by frame number.
    ASSERT_EQ(packets.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(packets[i] == frames[i].data) << "frame " << i;
}

TEST(AviWriter, StampedCameraJpegIsEncodedAnew)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    const Frame frame = jpegFrame(320, 240, 1);
    {
        PipelineWriter writer;
        // The settings leave the stamp at its default, which is on; that alone separates this case
        // from the passthrough test.
        ASSERT_TRUE(writer.open(path, settingsFor(EncoderKind::MotionJpeg, 320, 240, 500000)));
        ASSERT_TRUE(writer.writeFrame(frame));
    }
    const auto packets = readPackets(path);
    ASSERT_EQ(packets.size(), 1u);
    // Different bytes show that the camera's JPEG was not copied through; the probe then confirms
    // that the new picture still reads as one frame.
    EXPECT_FALSE(packets[0] == frame.data);
    EXPECT_EQ(probeVideo(path).readFrames, 1);
}

// The stamp is drawn on a copy of its own rows only; the file must hold the same pictures as
// when it was drawn on a copy of the whole frame, which stays untouched.
TEST(AviWriter, StampedFramesAreThePicturesOfTheStampOnAWholeCopy)
{
    struct Size
    {
        int width;
        int height;
    };
    // 641x479 is odd both ways, giving rows of 641 * 3 = 1923 bytes that are not a multiple of
    // four, and 16x8 leaves hardly any room for a stamp.
    for (const Size size : {Size{320, 240}, Size{641, 479}, Size{1920, 1080}, Size{16, 8}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        TempFolder folder;
        const std::string path = folder / "rec.avi";
        std::vector<Frame> frames;
        for (int i = 0; i < 3; ++i) {
            frames.push_back(bgrFrame(size.width, size.height, i));
            // The second and third in the same second: the stamp's box is reused.
            frames.back().captured = std::chrono::system_clock::time_point(
                std::chrono::milliseconds(1711926000000LL + (i == 0 ? 0 : 1000 + 40 * i)));
        }
        // Kept to prove that writing leaves the caller's frames unchanged.
        const std::vector<Frame> before = frames;
        {
            PipelineWriter writer;
            ASSERT_TRUE(writer.open(
                path, settingsFor(EncoderKind::MotionJpeg, size.width, size.height, 40000)));
            for (const Frame& frame : frames)
                ASSERT_TRUE(writer.writeFrame(frame));
        }
        const auto packets = readPackets(path);
        ASSERT_EQ(packets.size(), frames.size());
        // One stamp object serves all frames in order, so the expected pictures are drawn through
        // the same sequence of times as the recorded ones.
        FrameStamp stamp;
        TurboJpeg jpeg;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_TRUE(frames[i].data == before[i].data) << "frame " << i << " was drawn on";
            std::vector<std::uint8_t> copy = frames[i].data;
            stamp.draw(copy.data(), size.width, size.height, size.width * 3, frames[i].captured);
            std::vector<std::uint8_t> encoded;
            // The quality of 85 has to equal what the writer uses under these settings; another
            // value would decode to different pixels and fail the comparison.
            ASSERT_TRUE(
                jpeg.compress(copy.data(), size.width, size.height, size.width * 3, 85, encoded));
            std::vector<std::uint8_t> expected;
            std::vector<std::uint8_t> got;
            // Both JPEGs are decoded and compared as pixels, since the test is about equal
            // pictures and not equal compressed bytes.
            ASSERT_TRUE(jpeg.decompress(encoded.data(), encoded.size(), expected));
            const Expected<JpegSize> decoded =
                jpeg.decompress(packets[i].data(), packets[i].size(), got);
            ASSERT_TRUE(decoded) << decoded.error();
            EXPECT_EQ(decoded->width, size.width);
            EXPECT_EQ(decoded->height, size.height);
            EXPECT_TRUE(got == expected) << "frame " << i;
        }
    }
}

TEST(AviWriter, FramesPastTheIndexSizeFailAndTheFileKeepsTheOthers)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    AviWriterSettings settings = settingsFor(EncoderKind::MotionJpeg, 160, 120, 500000);
    // Frames 0 to 2 fit and the fourth is refused with a message naming the bound. The refusal
    // must not spoil the recording: close still succeeds and three frames read back.
    settings.maxFrames = 3;
    PipelineWriter writer;
    ASSERT_TRUE(writer.open(path, settings));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer.writeFrame(bgrFrame(160, 120, i)));
    const Result fourth = writer.writeFrame(bgrFrame(160, 120, 3));
    EXPECT_FALSE(fourth);
    EXPECT_THAT(fourth.error(), HasSubstr("3 frames"));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(probeVideo(path).readFrames, 3);
}

TEST(AviWriter, FailuresToOpenGiveTheReason)
{
    TempFolder folder;
    folder.mkdir("sub");
    // The expected texts are complete, including the system's own wording for a missing folder and
    // for a directory, so changing the message format means changing them here.
    struct Case
    {
        std::string path;
        std::string error;
    } cases[] = {
        {folder / "missing/rec.avi",
         "Cannot open " + (folder / "missing/rec.avi") + ": No such file or directory"},
        {folder / "sub", "Cannot open " + (folder / "sub") + ": Is a directory"},
        {"", "No capture file name is set"},
    };
    for (const Case& c : cases) {
        PipelineWriter writer;
        const Result r = writer.open(c.path, AviWriterSettings{});
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_FALSE(writer.isOpen());
        // Writing after a failed open must report failure, not crash or count a frame.
        EXPECT_FALSE(writer.writeFrame(bgrFrame(320, 240, 0)));
    }
}

// A link planted under the file's name is never written through: not to create its target, not
// into an empty file, not onto another recording; the link itself stays as it was.
TEST(AviWriter, ALinkInTheFilesPlaceIsRefusedAndNothingIsWrittenThroughIt)
{
    TempFolder folder;
    // A real recording made by the writer itself, so that the last case links to a file that would
    // be accepted as one by its content.
    const std::string other = folder / "elsewhere/20240305_06.AVI";
    folder.mkdir("elsewhere");
    {
        PipelineWriter writer;
        ASSERT_TRUE(writer.open(other, settingsFor(EncoderKind::MotionJpeg, 160, 120, 500000)));
        ASSERT_TRUE(writer.writeFrame(bgrFrame(160, 120, 0)));
    }
    // Taken once the writer is gone and the file complete; the linked recording must still equal
    // it byte for byte.
    const std::string recording = fileBytes(other);
    folder.write("elsewhere/empty", "");
    struct Case
    {
        const char* what;
        std::string target;
        std::string before; // the target's bytes; empty with no target at all
        bool exists;
    } cases[] = {
        {"dangling", folder / "elsewhere/made-by-us.AVI", "", false},
        {"to an empty file", folder / "elsewhere/empty", "", true},
        {"to another recording", other, recording, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string link = folder / "20240305_07.AVI";
        // Each case reuses the same link name, and create_symlink fails if the name is taken.
        // remove deletes the link and not its target, and does nothing on the first pass.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(c.target, link);
        PipelineWriter writer;
        const Result r = writer.open(link, settingsFor(EncoderKind::MotionJpeg, 160, 120, 500000));
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error(), "Cannot record into " + link +
                                 ": it is a link, not a recording of this program; nothing is "
                                 "written through it");
        EXPECT_FALSE(writer.isOpen());
        EXPECT_FALSE(writer.writeFrame(bgrFrame(160, 120, 1)));
        EXPECT_TRUE(writer.close()); // nothing was open
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), c.target);
        // exists follows the link's target path, so for the dangling case this proves that the
        // open did not create the file.
        EXPECT_EQ(std::filesystem::exists(c.target), c.exists);
        // fileBytes gives an empty string for a missing file too, so contents are compared only
        // where a target is expected.
        if (c.exists) {
            EXPECT_EQ(fileBytes(c.target), c.before);
        }
    }
}

TEST(AviWriter, DestroyingAnOpenWriterCompletesTheFile)
{
    TempFolder folder;
    const std::string path = folder / "rec.avi";
    {
        PipelineWriter writer;
        ASSERT_TRUE(writer.open(path, settingsFor(EncoderKind::MotionJpeg, 160, 120, 500000)));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(writer.writeFrame(bgrFrame(160, 120, i)));
    }
    const std::string bytes = fileBytes(path);
    // idx1 is the classic AVI index and ix00 the OpenDML index of stream 0. Finding both, together
    // with the right header count, shows that the destructor did the whole of the completion work.
    EXPECT_NE(bytes.find("idx1"), std::string::npos);
    EXPECT_NE(bytes.find("ix00"), std::string::npos);
    const auto video = probeVideo(path);
    EXPECT_EQ(video.headerFrames, 3);
    EXPECT_EQ(video.readFrames, 3);
}

TEST(AviWriter, OpeningAnotherFileCompletesTheFirst)
{
    TempFolder folder;
    PipelineWriter writer;
    ASSERT_TRUE(
        writer.open(folder / "a.avi", settingsFor(EncoderKind::MotionJpeg, 160, 120, 500000)));
    ASSERT_TRUE(writer.writeFrame(bgrFrame(160, 120, 0)));
    // No close comes before this second open, so the open itself has to finish a.avi. The checks
    // below read a.avi while b.avi is still being recorded.
    ASSERT_TRUE(
        writer.open(folder / "b.avi", settingsFor(EncoderKind::MotionJpeg, 160, 120, 500000)));
    EXPECT_NE(fileBytes(folder / "a.avi").find("idx1"), std::string::npos);
    EXPECT_EQ(probeVideo(folder / "a.avi").readFrames, 1);
}
