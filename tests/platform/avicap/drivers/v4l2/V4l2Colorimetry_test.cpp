// SPDX-License-Identifier: GPL-2.0-or-later
// A camera's colorimetry from its format to the picture: YUYV colour bars encoded as the camera
// says (Rec. 709 on an HDMI input, Rec. 601, full range, BT.2020) come out in their colours in
// the preview and in the recording, whichever encoder writes it.

#include "platform/avicap/encode/FrameEncoder.h"
#include "platform/avicap/preview/PreviewWidget.h"
#include "platform/win/Window.h"
#include "support/avicap/avi/Ffprobe.h"
#include "support/avicap/avi/Players.h"
#include "support/avicap/base/TestFrames.h"
#include "support/avicap/drivers/v4l2/CameraRig.h"
#include "support/avicap/window/CaptureRecordingFixture.h"
#include "support/vcl/SimulatedClock.h"

#include <gmock/gmock.h>

#include <QImage>

#include <algorithm>
#include <cctype>

namespace avicap {
namespace {

using testing_support::Bt2020Limited;
using testing_support::Bt601Full;
using testing_support::Bt601Limited;
using testing_support::Bt709Limited;
using testing_support::CameraRig;
using testing_support::ColourBars;
using testing_support::FakeV4l2Device;
using testing_support::Rgb;
using testing_support::YuvEncoding;

// Follows colour from end to end: a fake camera reports a colorimetry and sends YUYV bars encoded
// to match, and the bars are read back as RGB from the preview widget or from a recorded AVI. The
// shared fixture sets the camera's colour fields, connects and delivers one picture, so a test
// starts with that picture at hand. Both parameterised suites draw on the same camera table and
// end in the same bar comparison; they differ in where the RGB comes from and how much error is
// allowed.
constexpr int Width = 1280;
constexpr int Height = 720;
// libswscale's integer arithmetic; JPEG's quantisation and chroma subsampling.
constexpr int ConversionTolerance = 3;
constexpr int JpegTolerance = 6;

struct ColorimetryCase
{
    const char* name;
    std::uint32_t colorspace;
    std::uint32_t ycbcrEnc;
    std::uint32_t quantization;
    YuvEncoding encoding; // what the camera's values are, by the reported colorimetry
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; a failure then prints the case's name instead of its raw bytes.
void PrintTo(const ColorimetryCase& c, std::ostream* os)
{
    *os << c.name;
}

// Encoding and quantization are left at their defaults, so the Rec. 709 matrix and limited range
// must be derived from the colorspace alone. It has its own name because the recording cases use
// it again with the other encoders.
const ColorimetryCase Hdmi{"HdmiRec709", V4L2_COLORSPACE_REC709, V4L2_YCBCR_ENC_DEFAULT,
                           V4L2_QUANTIZATION_DEFAULT, Bt709Limited};

// Default fields test what is derived from the colorspace; given fields must win over it.
// Rec709As601Full, for example, names the Rec. 709 colorspace but must be decoded with the Rec.
// 601 matrix at full range. The names become test names, so they must be unique and hold only
// letters, digits or underscores.
const ColorimetryCase Cases[] = {
    Hdmi,
    {"Rec709Given", V4L2_COLORSPACE_REC709, V4L2_YCBCR_ENC_709, V4L2_QUANTIZATION_LIM_RANGE,
     Bt709Limited},
    {"SrgbWebcam", V4L2_COLORSPACE_SRGB, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT,
     Bt601Limited},
    {"Smpte170m", V4L2_COLORSPACE_SMPTE170M, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT,
     Bt601Limited},
    {"NothingSaid", V4L2_COLORSPACE_DEFAULT, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT,
     Bt601Limited},
    {"JpegFullRange", V4L2_COLORSPACE_JPEG, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT,
     Bt601Full},
    {"Rec709As601Full", V4L2_COLORSPACE_REC709, V4L2_YCBCR_ENC_601, V4L2_QUANTIZATION_FULL_RANGE,
     Bt601Full},
    {"Bt2020", V4L2_COLORSPACE_BT2020, V4L2_YCBCR_ENC_DEFAULT, V4L2_QUANTIZATION_DEFAULT,
     Bt2020Limited},
};

class ColorimetryTest : public CaptureRecordingFixture
{
protected:
    // The rig already holds this same camera object, so the single format set here is what a later
    // connect finds.
    ColorimetryTest()
    {
        camera->formats = {{V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", {{Width, Height}}, {{1, 30}}}};
        createWindow();
    }

    // The window goes while the clock, camera and rig still exist, since members are destroyed
    // after this body. Clearing the handle leaves the base class no destroyed window to act on.
    ~ColorimetryTest() override
    {
        if (window != nullptr)
            DestroyWindow(window);
        window = nullptr;
    }

    // The colour fields must be set before connecting, so that the driver sees them when it opens
    // the device. A failed ASSERT here returns from this helper, not from the test that called it.
    void connectReporting(const ColorimetryCase& c)
    {
        camera->colorspace = c.colorspace;
        camera->ycbcrEnc = c.ycbcrEnc;
        camera->quantization = c.quantization;
        ASSERT_NE(connect(0), 0) << lastError();
        ASSERT_TRUE(CameraRig::deliver(
            *camera, testing_support::yuyvBars(Width, Height, ColourBars, c.encoding)));
    }

    static void expectBars(const std::vector<std::uint8_t>& rgb, int tolerance)
    {
        // The bars are located by Width and Height, so a buffer of any size but 1280 * 720 * 3 =
        // 2764800 bytes would be read in the wrong places or past its end.
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(Width) * Height * 3);
        const int count = static_cast<int>(ColourBars.size());
        for (int bar = 0; bar < count; ++bar) {
            const Rgb shown = testing_support::barCentre(rgb, Width, Height, bar, count);
            EXPECT_LE(testing_support::difference(shown, ColourBars[bar]), tolerance)
                << "bar " << bar << " is " << shown << ", not " << ColourBars[bar];
        }
    }

    // The order of these members matters: the rig is initialised from the camera, and both are
    // destroyed before the clock.
    testing_support::SimulatedClock clock{"2024-03-05 07:45:10"};
    std::shared_ptr<FakeV4l2Device> camera = FakeV4l2Device::yuyvCamera("HDMI Grabber");
    CameraRig rig{{{"/dev/video0", camera}}};
};

class PreviewColorimetry : public ColorimetryTest,
                           public testing::WithParamInterface<ColorimetryCase>
{
};

TEST_P(PreviewColorimetry, ShowsTheBarsInTheirColours)
{
    connectReporting(GetParam());
    // The window gets the picture's own size, so the widget can show it pixel for pixel; scaling
    // would blend neighbouring bars. The size check below confirms that the widget filled the
    // window.
    MoveWindow(window, 0, 0, Width, Height, TRUE);
    ASSERT_NE(send(msg::GrabFrame), 0) << lastError();
    const QImage shown = captureWidget()->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(Width, Height));
    expectBars(testing_support::rgb24Rows(shown), ConversionTolerance);
    EXPECT_TRUE(errors.empty()) << lastError();
}

INSTANTIATE_TEST_SUITE_P(Cameras, PreviewColorimetry, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<ColorimetryCase>& info) {
                             return std::string(info.param.name);
                         });

struct RecordingCase
{
    ColorimetryCase camera;
    EncoderKind encoder;
};

void PrintTo(const RecordingCase& c, std::ostream* os)
{
    *os << c.camera.name << " in " << FrameEncoder::name(c.encoder);
}

class RecordingColorimetry : public ColorimetryTest,
                             public testing::WithParamInterface<RecordingCase>
{
};

TEST_P(RecordingColorimetry, HoldsTheBarsInTheirColoursAsAPlayerDecodesThem)
{
    const RecordingCase& c = GetParam();
    // Which encoders exist depends on how libavcodec was built, so a missing one skips the case
    // instead of failing it.
    const auto available = FrameEncoder::available();
    if (std::find(available.begin(), available.end(), c.encoder) == available.end())
        GTEST_SKIP() << FrameEncoder::name(c.encoder) << " is not in this build of libavcodec";
    connectReporting(c.camera);
    chooseEncoder(c.encoder);
    setStamp(false);
    const std::string path = file("bars.avi");
    ASSERT_NE(open(path), 0) << lastError();
    ASSERT_NE(send(msg::SingleFrame), 0) << lastError();
    // The file must be closed before the players read it, or they could meet an unfinished AVI.
    ASSERT_NE(send(msg::SingleFrameClose), 0) << lastError();

    // These two encoders add no loss of their own, so only the conversion error of 3 is allowed;
    // Motion JPEG and H.264 get 6.
    const bool exact = c.encoder == EncoderKind::Uncompressed || c.encoder == EncoderKind::Lossless;
    const int tolerance = exact ? ConversionTolerance : JpegTolerance;
    {
        // The trace tells which player a wrong bar came from. A failure in this block does not
        // stop the test, so the second player is still checked.
        SCOPED_TRACE("decoded by ffmpeg");
        expectBars(testing_support::firstFrameRgb24(path), tolerance);
    }
    {
        SCOPED_TRACE("shown by mpv");
        expectBars(testing_support::firstFrameRgb24WithMpv(path), tolerance);
    }
}

// Not a full cross product: 8 cameras in Motion JPEG, the HDMI camera in 3 further encoders, and
// the 5 Rec. 601 cameras in H.264, 16 cases in all. The HDMI camera has another kr, so the last
// loop does not repeat its H.264 case, which would give two tests the same name.
std::vector<RecordingCase> recordingCases()
{
    std::vector<RecordingCase> cases;
    for (const ColorimetryCase& camera : Cases)
        cases.push_back({camera, EncoderKind::MotionJpeg});
    for (EncoderKind encoder :
         {EncoderKind::Uncompressed, EncoderKind::Lossless, EncoderKind::H264})
        cases.push_back({Hdmi, encoder});
    // Rec. 601 cameras go to H.264 in YUV as they are, limited range or full.
    for (const ColorimetryCase& camera : Cases)
        if (camera.encoding.kr == Bt601Limited.kr)
            cases.push_back({camera, EncoderKind::H264});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cameras, RecordingColorimetry, testing::ValuesIn(recordingCases()),
                         [](const testing::TestParamInfo<RecordingCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so other characters of the encoder's name are
                             // removed. The cast is needed because isalnum is undefined for
                             // negative char values.
                             std::string encoder = FrameEncoder::name(info.param.encoder);
                             std::erase_if(encoder, [](char ch) {
                                 return !std::isalnum(static_cast<unsigned char>(ch));
                             });
                             return std::string(info.param.camera.name) + "_" + encoder;
                         });

} // namespace
} // namespace avicap
