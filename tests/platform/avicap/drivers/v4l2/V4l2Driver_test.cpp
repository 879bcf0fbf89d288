// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/v4l2/V4l2Driver.h"

#include "platform/avicap/drivers/v4l2/V4l2Formats.h"
#include "support/avicap/base/Succeeded.h"
#include "support/avicap/drivers/v4l2/CameraRig.h"
#include "support/avicap/drivers/v4l2/FakeV4l2Device.h"
#include "support/vcl/SimulatedClock.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

using namespace std::chrono_literals;
using avicap::V4l2Driver;
using avicap::VideoFormat;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::FakeV4l2Device;
using testing_support::succeeded;
using testing_support::whyFailed;

namespace {

// Runs the V4L2 driver against a fake device in memory, with simulated time in place of real
// waiting. A test hands a camera to the fixture, connects, and sends pictures; the driver takes
// them when the event loop runs, and its listeners count frames and collect errors. Timeouts and
// reopening happen when a test advances the clock. Results are checked from both sides: what the
// driver returns, and what the fake device recorded, such as queued buffers, open descriptors and
// calls made.
const std::string Path = "/dev/video0";

// A small JPEG as cameras send it: SOI, a quantisation table, SOF, scan, EOI.
const std::vector<std::uint8_t> CameraJpeg{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0x01, 0x02,
                                           0xFF, 0xC0, 0x00, 0x03, 0x08, 0xFF, 0xDA, 0x00,
                                           0x02, 0x11, 0x22, 0x33, 0xFF, 0xD9};

// A test must call use() before any other helper, because the driver does not exist until then.
// The clock is declared first, so it is in place before the driver is made and outlives it.
class V4l2DriverTest : public testing::Test
{
protected:
    // Kept apart from connect() so that a test can choose a format, or unplug the camera, between
    // the two. The listeners are attached here, before any connection, so that the first frame and
    // the first error are not missed.
    void use(std::shared_ptr<FakeV4l2Device> camera)
    {
        m_camera = std::move(camera);
        m_driver = std::make_unique<V4l2Driver>(Path, avicap::DriverDescription{"Fake", "fake 1.0"},
                                                FakeV4l2Device::factory({{Path, m_camera}}));
        m_driver->setFrameListener([this] { ++m_frames; });
        m_driver->setErrorListener([this](const std::string& e) { m_errors.push_back(e); });
    }

    void connect() { ASSERT_TRUE(succeeded(m_driver->connect())); }

    // Lets the socket notifier run until condition holds; the fake camera's descriptor is ready
    // as soon as a frame is sent, so no round waits.
    static bool runUntil(const std::function<bool()>& condition)
    {
        return testing_support::CameraRig::runUntil(condition);
    }

    static void runPending() { testing_support::CameraRig::runPending(); }

    // Moves the clock on until the driver has reopened its device (at most one retry delay).
    bool advanceUntilStreaming()
    {
        // Small steps stop the clock within 100 ms of the reopening, which leaves the new stream
        // nearly its whole silence limit. With the longest delay at 8 s the loop makes at most 81
        // steps, 8.1 s in all.
        for (auto waited = 0ms; waited <= V4l2Driver::MaxRetryDelay && !m_driver->streaming();
             waited += 100ms)
            m_clock.advance(100ms);
        return m_driver->streaming();
    }

    // Sends one frame and waits for the driver to take it.
    void deliver(const std::vector<std::uint8_t>& picture)
    {
        // The count is read before sending, so the wait ends on a notice for this picture. A
        // buffer that the driver drops gives no notice, so a test of bad buffers cannot use this
        // helper.
        const int before = m_frames;
        ASSERT_TRUE(m_camera->sendFrame(picture));
        ASSERT_TRUE(runUntil([&] { return m_frames > before; }));
    }

    std::shared_ptr<const avicap::Frame> newest()
    {
        auto frame = m_driver->newestFrame();
        // EXPECT, not ASSERT, because ASSERT can only be used in functions returning void. On
        // failure the reason is recorded and null is returned, so a caller reading several fields
        // asserts the pointer first.
        EXPECT_TRUE(succeeded(frame));
        return frame ? *frame : nullptr;
    }

    std::string newestError() { return whyFailed(m_driver->newestFrame()); }

    testing_support::SimulatedClock m_clock{"2024-03-05 07:45:10"};
    std::shared_ptr<FakeV4l2Device> m_camera;
    std::unique_ptr<V4l2Driver> m_driver;
    int m_frames = 0;
    std::vector<std::string> m_errors;
};

// The camera and the fourcc are separate choices, because the MJPEG camera also offers YUYV.
struct FrameCase
{
    const char* name;
    bool mjpegCamera;
    std::uint32_t fourcc;
    int width;
    int height;
    // Bytes added after the pixels of a row. A YUYV row of 320 pixels takes 640 bytes, so with 64
    // of padding the next row starts at byte 704, yet the frame must hold the rows back to back.
    std::uint32_t rowPadding;
    bool multiPlanar = false;     // a node that captures only through the multi-planar API
    std::uint32_t dataOffset = 0; // where the picture starts in its plane
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name << ": " << avicap::V4l2Formats::fourccText(c.fourcc) << " " << c.width << "x"
        << c.height << ", row padding " << c.rowPadding
        << (c.mjpegCamera ? ", camera sends MJPEG" : "");
}

class V4l2DriverFrameTest : public V4l2DriverTest, public testing::WithParamInterface<FrameCase>
{
};

TEST_P(V4l2DriverFrameTest, DeliversTheCamerasPictureThroughNewestFrame)
{
    const FrameCase& c = GetParam();
    auto camera = c.mjpegCamera ? FakeV4l2Device::mjpegCamera() : FakeV4l2Device::yuyvCamera();
    camera->rowPadding = c.rowPadding;
    if (c.multiPlanar) {
        camera->multiPlanar = true;
        // The node now reports multi-planar capture and not the single-planar kind, so the driver
        // has to use the plane structures. The data offset is set only here because it is a field
        // of a plane; a single-planar buffer has none.
        camera->deviceCaps = V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING;
        camera->dataOffset = c.dataOffset;
    }
    use(camera);
    // Chosen before connecting, so the driver has to keep the format and apply it on opening; the
    // check after connect() asks the device itself.
    ASSERT_TRUE(succeeded(m_driver->setFormat({c.fourcc, c.width, c.height, "", {}})));
    connect();
    EXPECT_EQ(m_camera->currentFormat().pixelformat, c.fourcc);
    EXPECT_EQ(newestError(), "No frame from /dev/video0 yet");

    const bool jpeg = c.fourcc == V4L2_PIX_FMT_MJPEG;
    // rawPicture() takes only a seed and gets its size from the camera, so it is called after the
    // format has reached the device.
    const std::vector<std::uint8_t> picture = jpeg ? CameraJpeg : m_camera->rawPicture(9);
    deliver(picture);

    const auto frame = newest();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, c.width);
    EXPECT_EQ(frame->height, c.height);
    EXPECT_EQ(frame->jpeg, jpeg);
    // A JPEG frame is handed on undecoded, so it has no pixel format yet and is told apart by its
    // jpeg flag.
    EXPECT_EQ(frame->pixelFormat, jpeg ? AV_PIX_FMT_NONE : AV_PIX_FMT_YUYV422);
    EXPECT_EQ(frame->data, picture); // JPEG: the camera's bytes; raw: rows without padding
    EXPECT_EQ(frame->sequence, 1u);
    // The clock has not moved since the picture was sent, so the capture time must equal the
    // present simulated time exactly.
    EXPECT_EQ(frame->captured, win::Clock::now());
}

// Row padding and data offset are tried separately and then together: in the last case the picture
// starts 128 bytes into the plane and its rows are 704 bytes apart, so both must be applied at
// once.
INSTANTIATE_TEST_SUITE_P(
    Cameras, V4l2DriverFrameTest,
    testing::Values(FrameCase{"Yuyv640", false, V4L2_PIX_FMT_YUYV, 640, 480, 0},
                    FrameCase{"Yuyv320PaddedRows", false, V4L2_PIX_FMT_YUYV, 320, 240, 64},
                    FrameCase{"Mjpeg1280", true, V4L2_PIX_FMT_MJPEG, 1280, 720, 0},
                    FrameCase{"Mjpeg640", true, V4L2_PIX_FMT_MJPEG, 640, 480, 0},
                    FrameCase{"YuyvOfMjpegCamera", true, V4L2_PIX_FMT_YUYV, 640, 480, 0},
                    FrameCase{"YuyvMultiPlanar", false, V4L2_PIX_FMT_YUYV, 640, 480, 0, true, 0},
                    FrameCase{"YuyvMultiPlanarWithDataOffset", false, V4L2_PIX_FMT_YUYV, 640, 480,
                              0, true, 64},
                    FrameCase{"MjpegMultiPlanarWithDataOffset", true, V4L2_PIX_FMT_MJPEG, 640, 480,
                              0, true, 4096},
                    FrameCase{"YuyvMultiPlanarPaddedRowsAndDataOffset", false, V4L2_PIX_FMT_YUYV,
                              320, 240, 64, true, 128}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColorimetryCase
{
    const char* name;
    bool multiPlanar;
    bool emulated; // libv4l2 makes the format from another
    AVColorSpace space;
    AVColorRange range;
};

void PrintTo(const ColorimetryCase& c, std::ostream* os)
{
    *os << c.name;
}

class V4l2DriverColorimetryTest : public V4l2DriverTest,
                                  public testing::WithParamInterface<ColorimetryCase>
{
};

TEST_P(V4l2DriverColorimetryTest, FramesCarryWhatTheDeviceReportsForItsOwnFormats)
{
    const ColorimetryCase& c = GetParam();
    auto camera = FakeV4l2Device::yuyvCamera();
    // Rec. 709 is normally limited range, so asking for full range as well shows that the two
    // fields are read separately.
    camera->colorspace = V4L2_COLORSPACE_REC709;
    camera->quantization = V4L2_QUANTIZATION_FULL_RANGE;
    // For a format that libv4l2 converts, the reported colorimetry describes the device's own
    // format and may not fit the converted pixels, so the frame is expected to leave both values
    // unspecified.
    camera->formats.front().emulated = c.emulated;
    if (c.multiPlanar) {
        camera->multiPlanar = true;
        camera->deviceCaps = V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING;
    }
    use(camera);
    connect();
    deliver(m_camera->rawPicture(1));
    const auto frame = newest();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->colorSpace, c.space);
    EXPECT_EQ(frame->colorRange, c.range);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, V4l2DriverColorimetryTest,
    testing::Values(ColorimetryCase{"SinglePlanar", false, false, AVCOL_SPC_BT709,
                                    AVCOL_RANGE_JPEG},
                    ColorimetryCase{"MultiPlanar", true, false, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG},
                    ColorimetryCase{"ConvertedByLibv4l2", false, true, AVCOL_SPC_UNSPECIFIED,
                                    AVCOL_RANGE_UNSPECIFIED}),
    [](const auto& info) { return std::string(info.param.name); });

// The three pictures are sent before the event loop runs, so the driver finds them waiting
// together. It must keep the third, queue the other two again, and still count them: the frame's
// sequence is 3, not 1.
TEST_F(V4l2DriverTest, KeepsOnlyTheNewestBufferAndGivesTheOthersBack)
{
    use(FakeV4l2Device::yuyvCamera());
    connect();
    const int buffers = static_cast<int>(V4l2Driver::BufferCount);
    EXPECT_EQ(m_camera->queuedBuffers(), buffers);
    for (std::uint8_t seed : {1, 2, 3})
        ASSERT_TRUE(m_camera->sendFrame(m_camera->rawPicture(seed)));
    ASSERT_TRUE(runUntil([&] { return m_frames > 0; }));

    EXPECT_EQ(m_camera->queuedBuffers(), buffers - 1); // one held, the rest back in the ring
    const auto frame = newest();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->data, m_camera->rawPicture(3));
    EXPECT_EQ(frame->sequence, 3u);
    // This compares pointers, so an equal but newly made frame would fail.
    EXPECT_EQ(newest(), frame); // asked again without a new buffer: nothing decoded again

    // Streaming goes on for longer than the ring is deep.
    for (std::uint8_t seed = 10; seed < 20; ++seed)
        deliver(m_camera->rawPicture(seed));
    EXPECT_EQ(newest()->data, m_camera->rawPicture(19));
}

// Two frames are held at once, so the second picture needs memory of its own. When both have been
// let go, the third picture must reuse a frame instead of allocating another.
TEST_F(V4l2DriverTest, AFrameStillHeldIsNeverWrittenOverAndOneLetGoIsFilledAgain)
{
    use(FakeV4l2Device::yuyvCamera());
    connect();
    deliver(m_camera->rawPicture(1));
    auto first = newest();
    deliver(m_camera->rawPicture(2));
    auto second = newest();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->data, m_camera->rawPicture(1));
    EXPECT_EQ(second->data, m_camera->rawPicture(2));

    // Kept as an address to compare with; it is not dereferenced after the frame is let go.
    const avicap::Frame* memory = second.get();
    first.reset();
    second.reset();
    deliver(m_camera->rawPicture(3));
    const auto third = newest();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->data, m_camera->rawPicture(3));
    EXPECT_EQ(third->sequence, 3u);
    EXPECT_EQ(third.get(), memory); // no new frame for each picture
}

struct BadBufferCase
{
    const char* name;
    bool mjpeg;
    std::uint32_t flags;
    // A function instead of ready bytes, because the size of a raw picture is known only from the
    // connected camera. The lambdas in the table capture nothing, so they convert to this pointer.
    std::vector<std::uint8_t> (*picture)(const FakeV4l2Device&);
};

void PrintTo(const BadBufferCase& c, std::ostream* os)
{
    *os << c.name << ": " << (c.mjpeg ? "MJPEG" : "YUYV") << " buffer, flags 0x" << std::hex
        << c.flags << std::dec;
}

class V4l2DriverBadBufferTest : public V4l2DriverTest,
                                public testing::WithParamInterface<BadBufferCase>
{
};

TEST_P(V4l2DriverBadBufferTest, IsDroppedAndThePreviousFrameKept)
{
    const BadBufferCase& c = GetParam();
    use(c.mjpeg ? FakeV4l2Device::mjpegCamera() : FakeV4l2Device::yuyvCamera());
    connect();
    const std::vector<std::uint8_t> good = c.mjpeg ? CameraJpeg : m_camera->rawPicture(5);
    deliver(good);
    // Taken while the driver holds the good buffer. A dropped buffer gives no frame notice, so the
    // test waits for the queue to return to this count, which shows that the bad buffer went back
    // to the device.
    const int before = m_camera->queuedBuffers();
    ASSERT_TRUE(m_camera->sendFrame(c.picture(*m_camera), c.flags));
    ASSERT_TRUE(runUntil([&] { return m_camera->queuedBuffers() == before; }));
    // Still the one notice from the good picture: listeners must not be woken for a buffer that
    // was dropped.
    EXPECT_EQ(m_frames, 1);
    EXPECT_EQ(newest()->data, good);
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, V4l2DriverBadBufferTest,
    testing::Values(BadBufferCase{"FlaggedAsDamaged", false, V4L2_BUF_FLAG_ERROR,
                                  [](const FakeV4l2Device& c) { return c.rawPicture(6); }},
                    BadBufferCase{"ShortRawPicture", false, 0,
                                  [](const FakeV4l2Device& c) {
                                      auto half = c.rawPicture(6);
                                      half.resize(half.size() / 2);
                                      return half;
                                  }},
                    BadBufferCase{"JpegWithoutStartMarker", true, 0,
                                  [](const FakeV4l2Device&) {
                                      return std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0xD9};
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

struct LossCase
{
    const char* name;
    bool unplug; // else the stream fails once and the device stays
    // The errno that the next dequeue fails with; its text ends up in the reported message.
    int error;
    const char* reported;
};

void PrintTo(const LossCase& c, std::ostream* os)
{
    *os << c.name << ": " << (c.unplug ? "unplugged" : "stream fails once") << ", errno " << c.error
        << ", reports \"" << c.reported << "\"";
}

class V4l2DriverLossTest : public V4l2DriverTest, public testing::WithParamInterface<LossCase>
{
};

TEST_P(V4l2DriverLossTest, FailsWithTheReasonReopensAndStreamsAgain)
{
    const LossCase& c = GetParam();
    use(FakeV4l2Device::yuyvCamera());
    // This size and the brightness of 20, whose default is 0, are set so that the checks after
    // reopening can tell a restored device from one merely opened again.
    ASSERT_TRUE(succeeded(m_driver->setFormat({V4L2_PIX_FMT_YUYV, 320, 240, "", {}})));
    connect();
    ASSERT_TRUE(succeeded(m_driver->setControl(V4L2_CID_BRIGHTNESS, 20)));
    deliver(m_camera->rawPicture(1));

    if (c.unplug)
        m_camera->unplug(c.error);
    else
        m_camera->failNextDequeue(c.error);
    // The loss is noticed when the event loop lets the driver try to dequeue, not at the moment
    // the camera is unplugged.
    ASSERT_TRUE(runUntil([&] { return !m_errors.empty(); }));
    EXPECT_EQ(m_errors.front(), c.reported);
    EXPECT_EQ(newestError(), c.reported);
    // Connected means that the driver is meant to be running, so it stays true through a loss and
    // keeps the reopening going; streaming tells whether pictures can arrive now.
    EXPECT_TRUE(m_driver->connected());
    EXPECT_FALSE(m_driver->streaming());
    // Stream off, unmapped, closed: nothing of the old device is held.
    EXPECT_EQ(m_camera->openDescriptors(), 0);
    EXPECT_EQ(m_camera->mappedBuffers(), 0);

    if (c.unplug) {
        // With a first delay of 500 ms this is 1.5 s: attempts fall at 0.5 s and 1.5 s, and the
        // next would come at 3.5 s.
        m_clock.advance(V4l2Driver::FirstRetryDelay * 3); // two attempts while it is away
        EXPECT_FALSE(m_driver->streaming());
        // The latest reason replaces the dequeue error, so a caller learns why there is no picture
        // now.
        EXPECT_EQ(newestError(), "Cannot open video device /dev/video0: No such file or directory");
        m_camera->replug();
    }
    ASSERT_TRUE(advanceUntilStreaming());
    // The new device was set up as the old one was.
    EXPECT_EQ(m_camera->currentFormat().width, 320u);
    EXPECT_EQ(m_camera->controlValue(V4L2_CID_BRIGHTNESS), 20);
    // The frame from before the loss must not be served as if it were new.
    EXPECT_EQ(newestError(), "No frame from /dev/video0 yet");

    deliver(m_camera->rawPicture(2));
    const auto frame = newest();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->data, m_camera->rawPicture(2));
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(m_errors.back(), ""); // the service hears that it is back
}

INSTANTIATE_TEST_SUITE_P(
    Devices, V4l2DriverLossTest,
    testing::Values(
        LossCase{"Unplugged", true, ENODEV, "VIDIOC_DQBUF on /dev/video0: No such device"},
        LossCase{"UnpluggedWithIoError", true, EIO,
                 "VIDIOC_DQBUF on /dev/video0: Input/output error"},
        LossCase{"StreamIoError", false, EIO, "VIDIOC_DQBUF on /dev/video0: Input/output error"}),
    [](const auto& info) { return std::string(info.param.name); });

// libv4l2 prints "error dequeuing buf" for every DQBUF that fails, EAGAIN included.
TEST_F(V4l2DriverTest, TakesFramesWithoutADequeueThatFindsNothing)
{
    // A dequeue must therefore be made only when a buffer is known to be ready. Five pictures sent
    // singly and two sent together must cost exactly seven dequeues, with none to find out that
    // the queue is empty.
    use(FakeV4l2Device::yuyvCamera());
    connect();
    for (std::uint8_t seed = 0; seed < 5; ++seed)
        deliver(m_camera->rawPicture(seed));
    // Several done at once are all taken in one go.
    ASSERT_TRUE(m_camera->sendFrame(m_camera->rawPicture(7)));
    ASSERT_TRUE(m_camera->sendFrame(m_camera->rawPicture(8)));
    // Reading the count after both sends is right, because the driver takes nothing until the
    // event loop runs.
    const int before = m_frames;
    ASSERT_TRUE(runUntil([&] { return m_frames > before; }));
    // Further rounds of the event loop give the driver a chance to make a needless dequeue, which
    // the counts below would show.
    runPending();
    EXPECT_EQ(newest()->sequence, 7u);
    EXPECT_EQ(m_camera->dequeueCalls(), 7);
    EXPECT_EQ(m_camera->emptyDequeues(), 0);
}

TEST_F(V4l2DriverTest, ReopensWithDoublingCappedDelaysAndReportsEachReasonOnce)
{
    use(FakeV4l2Device::yuyvCamera());
    connect();
    m_camera->unplug();
    ASSERT_TRUE(runUntil([&] { return !m_errors.empty(); }));
    // Counted after the loss, so the open made by connect() is left out.
    const int attempts = m_camera->openAttempts();

    // Five attempts come while the delay grows and five more at the 8 s cap; the next would be at
    // 63.5 s, after this minute.
    m_clock.advance(60s);
    // 0.5, 1.5, 3.5, 7.5, 15.5, then every 8 s: 23.5 ... 55.5.
    EXPECT_EQ(m_camera->openAttempts() - attempts, 10);
    // Ten failed attempts with the same cause add one message, not ten.
    EXPECT_THAT(m_errors,
                ElementsAre("VIDIOC_DQBUF on /dev/video0: No such device",
                            "Cannot open video device /dev/video0: No such file or directory"));
    runPending();
    // The driver must learn of pictures through the event loop, without polling the device itself.
    EXPECT_EQ(m_camera->pollCalls(), 0);
}

TEST_F(V4l2DriverTest, SilentCameraFailsWithAClearErrorAndDoesNotSpin)
{
    use(FakeV4l2Device::yuyvCamera());
    connect();
    runPending();
    // One millisecond short of the limit, then exactly on it, so the test fixes the boundary as
    // well as the message.
    m_clock.advance(V4l2Driver::StartSilence - 1ms);
    EXPECT_EQ(newestError(), "No frame from /dev/video0 yet");
    EXPECT_TRUE(m_errors.empty());

    m_clock.advance(1ms);
    EXPECT_THAT(m_errors, ElementsAre("No frame from /dev/video0 within 5000 ms"));
    EXPECT_EQ(newestError(), "No frame from /dev/video0 within 5000 ms");

    m_clock.advance(60s);
    runPending();
    // Each reopen waits for the camera, and the waits between them grow.
    EXPECT_LE(m_camera->opens(), 10);
    EXPECT_GE(m_camera->opens(), 3);
    // The timer alone has to find the silence; a dequeue with no buffer ready would show here.
    EXPECT_EQ(m_camera->dequeueCalls(), 0);
    EXPECT_EQ(m_camera->pollCalls(), 0);
    // The device was opened several times in that minute without a message of recovery, so opening
    // does not count as being back. The empty message follows once a picture has arrived.
    EXPECT_EQ(m_errors.size(), 1u);

    // A camera that starts sending at last is back.
    ASSERT_TRUE(advanceUntilStreaming());
    deliver(m_camera->rawPicture(4));
    EXPECT_TRUE(newest());
    EXPECT_EQ(m_errors.back(), "");
}

TEST_F(V4l2DriverTest, SilenceAfterFramesIsMeasuredInFramePeriods)
{
    use(FakeV4l2Device::yuyvCamera());
    connect();
    // One picture ends the longer start limit of 5000 ms. From here the limit depends on the frame
    // rate: five periods at 30 fps are about 167 ms, so the minimum of 2000 ms applies.
    deliver(m_camera->rawPicture(1));
    m_clock.advance(V4l2Driver::MinSilence - 1ms); // 30 fps: five periods are less than that
    EXPECT_TRUE(m_errors.empty());
    m_clock.advance(1ms);
    EXPECT_THAT(m_errors, ElementsAre("No frame from /dev/video0 within 2000 ms"));
}

// A failed first connect is reported to the caller and leaves the driver unconnected, unlike a
// loss while running, which starts the reopening. After a minute the device has still seen one
// attempt.
TEST_F(V4l2DriverTest, ConnectFailsWithTheCauseWhenTheNodeIsGone)
{
    use(FakeV4l2Device::yuyvCamera());
    m_camera->unplug();
    EXPECT_EQ(whyFailed(m_driver->connect()),
              "Cannot open video device /dev/video0: No such file or directory");
    EXPECT_FALSE(m_driver->connected());
    EXPECT_EQ(newestError(), "/dev/video0 is not connected");
    m_clock.advance(60s);
    EXPECT_EQ(m_camera->openAttempts(), 1); // no reopening for a driver never connected
}

TEST_F(V4l2DriverTest, DisconnectReleasesTheDevice)
{
    use(FakeV4l2Device::mjpegCamera());
    connect();
    // With this picture taken, the driver holds a buffer at the moment it disconnects, and that
    // mapping must be released too.
    deliver(CameraJpeg);
    m_driver->disconnect();
    EXPECT_FALSE(m_driver->connected());
    EXPECT_FALSE(m_camera->streaming());
    EXPECT_EQ(m_camera->openDescriptors(), 0);
    EXPECT_EQ(m_camera->mappedBuffers(), 0);
    EXPECT_EQ(newestError(), "/dev/video0 is not connected");
    connect(); // and the device can be taken again
    deliver(CameraJpeg);
    // The sequence starts again with a new connection.
    EXPECT_EQ(newest()->sequence, 1u);
}

TEST_F(V4l2DriverTest, FormatsComeFromTheDevice)
{
    use(FakeV4l2Device::mjpegCamera());
    connect();
    std::vector<std::string> offered;
    for (const auto& f : m_driver->formats()) {
        std::string rates;
        // The cast cuts off fractions, so the expected texts hold whole frame rates.
        for (double rate : f.frameRates)
            rates += " " + std::to_string(static_cast<int>(rate));
        offered.push_back(f.description + " " + std::to_string(f.width) + "x" +
                          std::to_string(f.height) + rates);
    }
    EXPECT_THAT(offered, ElementsAre("Motion-JPEG 1280x720 30", "Motion-JPEG 640x480 30",
                                     "YUYV 4:2:2 640x480 10"));
    // No format was chosen, so this is the one the device was already in, with the description
    // filled in from the device's list.
    EXPECT_EQ(m_driver->format().fourcc, V4L2_PIX_FMT_MJPEG);
    EXPECT_EQ(m_driver->format().width, 1280);
    EXPECT_EQ(m_driver->format().description, "Motion-JPEG");
}

TEST_F(V4l2DriverTest, SetFormatWhileStreamingChangesTheDeviceAndFramesFollow)
{
    use(FakeV4l2Device::mjpegCamera());
    connect();
    deliver(CameraJpeg);
    // The empty description and missing rates do not matter: the request is matched by fourcc and
    // size. V4L2 does not let a format change while buffers are in use, so the stream has to be
    // stopped and started again around it.
    ASSERT_TRUE(succeeded(m_driver->setFormat({V4L2_PIX_FMT_YUYV, 640, 480, "", {}})));
    EXPECT_EQ(m_camera->currentFormat().pixelformat, V4L2_PIX_FMT_YUYV);
    EXPECT_EQ(newestError(), "No frame from /dev/video0 yet"); // the JPEG is of the old format
    deliver(m_camera->rawPicture(3));
    EXPECT_EQ(newest()->pixelFormat, AV_PIX_FMT_YUYV422);

    // This camera has 1280x720 as JPEG but not as YUYV, so fourcc and size must match as a pair. A
    // refusal leaves the running stream and its format as they were.
    EXPECT_EQ(whyFailed(m_driver->setFormat({V4L2_PIX_FMT_YUYV, 1280, 720, "", {}})),
              "/dev/video0 does not offer 1280x720 YUYV");
    EXPECT_TRUE(m_driver->streaming());
    EXPECT_EQ(m_driver->format().width, 640);
}

TEST_F(V4l2DriverTest, ControlsAreTheEnabledSettableOnesAndApplyAtOnce)
{
    use(FakeV4l2Device::yuyvCamera());
    connect();
    std::vector<std::string> listed;
    for (const auto& control : m_driver->controls()) {
        std::string text = control.name + " " + std::to_string(control.minimum) + ".." +
                           std::to_string(control.maximum) + " = " + std::to_string(control.value);
        for (const auto& [value, label] : control.menu)
            text += " [" + std::to_string(value) + " " + label + "]";
        listed.push_back(text);
    }
    // The whole list must match, in order, so an extra control would fail too. Auto Exposure
    // ranges over 0..3 but lists items 1 and 3: values without a menu entry are left out.
    EXPECT_THAT(listed,
                ElementsAre("Brightness -64..64 = 0", "Contrast 0..95 = 32",
                            "Saturation 0..100 = 55", "White Balance, Automatic 0..1 = 1",
                            "Power Line Frequency 0..2 = 1 [0 Disabled] [1 50 Hz] [2 60 Hz]",
                            "Auto Exposure 0..3 = 3 [1 Manual Mode] [3 Aperture Priority Mode]",
                            "Exposure Time, Absolute 3..2047 = 250"));
    ASSERT_TRUE(succeeded(m_driver->setControl(V4L2_CID_CONTRAST, 60)));
    EXPECT_EQ(m_camera->controlValue(V4L2_CID_CONTRAST), 60);
    // 500 is above the maximum of 95. The message carries the device's own error, and the earlier
    // value of 60 stays in force.
    EXPECT_EQ(whyFailed(m_driver->setControl(V4L2_CID_CONTRAST, 500)),
              "VIDIOC_S_CTRL on /dev/video0: Numerical result out of range");
    EXPECT_EQ(m_camera->controlValue(V4L2_CID_CONTRAST), 60);
}

TEST_F(V4l2DriverTest, InputsComeFromTheDeviceAndSwitchWhileStreaming)
{
    auto camera = FakeV4l2Device::yuyvCamera();
    camera->inputs = {"Composite", "S-Video"};
    use(camera);
    connect();
    ASSERT_EQ(m_driver->inputs().size(), 2u);
    EXPECT_EQ(m_driver->inputs()[1].name, "S-Video");
    ASSERT_TRUE(succeeded(m_driver->setInput(1)));
    EXPECT_EQ(m_camera->currentInput(), 1);
    EXPECT_EQ(m_driver->input(), 1);
    deliver(m_camera->rawPicture(7));
    EXPECT_TRUE(newest());

    // Only inputs 0 and 1 exist. A failed switch must not end the stream that was running.
    EXPECT_EQ(whyFailed(m_driver->setInput(5)), "VIDIOC_S_INPUT on /dev/video0: Invalid argument");
    EXPECT_TRUE(m_driver->streaming());
}

// The device was set so before the program started (another program, v4l2-ctl): an unplugged
// camera comes back at its defaults and must get the format in use again.
TEST_F(V4l2DriverTest, FormatInUseThatWasNotChosenIsSetAgainWhenTheCameraComesBack)
{
    use(FakeV4l2Device::yuyvCamera());
    {
        // Acts as the other program, calling the fake device directly. The descriptor is closed
        // before the driver connects, so what carries over is the device's state alone.
        const int fd = m_camera->open(Path, 0);
        v4l2_format set{};
        set.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        set.fmt.pix.width = 320;
        set.fmt.pix.height = 240;
        set.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        set.fmt.pix.field = V4L2_FIELD_NONE;
        ASSERT_EQ(m_camera->ioctl(fd, VIDIOC_S_FMT, &set), 0);
        m_camera->close(fd);
    }
    connect();
    // The driver took over 320x240 without setFormat() being called. This is what it must
    // remember, since after replugging the device no longer has it.
    ASSERT_EQ(m_driver->format().width, 320);
    deliver(m_camera->rawPicture(1));
    m_camera->unplug();
    ASSERT_TRUE(runUntil([&] { return !m_errors.empty(); }));
    m_camera->replug();
    ASSERT_TRUE(advanceUntilStreaming());
    EXPECT_EQ(m_camera->currentFormat().width, 320u);
    EXPECT_EQ(m_camera->currentFormat().height, 240u);
    deliver(m_camera->rawPicture(2));
    EXPECT_EQ(newest()->width, 320);
}

// A TV input's formats are not the webcam's: the list follows the input, at connect too.
TEST_F(V4l2DriverTest, FormatsAreThoseOfTheInputInUse)
{
    auto camera = FakeV4l2Device::yuyvCamera();
    camera->inputs = {"Webcam", "TV"};
    camera->inputFormats[1] = {{V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", {{720, 576}}, {{1, 25}}}};
    use(camera);
    connect();
    ASSERT_TRUE(succeeded(m_driver->setInput(1)));
    // Switching the input must also refresh the list and the format in use: the webcam's sizes are
    // gone and the TV input's single size is current.
    ASSERT_EQ(m_driver->formats().size(), 1u);
    EXPECT_EQ(m_driver->formats()[0].width, 720);
    EXPECT_EQ(m_driver->format().width, 720);
    deliver(m_camera->rawPicture(3));
    EXPECT_EQ(newest()->height, 576);

    m_driver->disconnect();
    // Accepted with no device open, so the choice has to be applied on connecting, before the
    // formats are read; otherwise the list would be the webcam's.
    ASSERT_TRUE(succeeded(m_driver->setInput(1))); // kept for the next connect
    connect();
    EXPECT_EQ(m_camera->currentInput(), 1);
    ASSERT_EQ(m_driver->formats().size(), 1u);
    EXPECT_EQ(m_driver->formats()[0].height, 576);
}

// A TV input's sizes follow its standard: a size of 480 lines is met by a 525-line standard
// (NTSC), one of 576 by a 625-line one, and the standard is set again when the device comes back.
// A size no standard gives, or an input without standards, changes nothing.
TEST_F(V4l2DriverTest, AStoredSizeOfTheOtherTvStandardSetsThatStandard)
{
    auto camera = FakeV4l2Device::yuyvCamera();
    camera->inputs = {"Webcam", "TV"};
    camera->inputFormats[1] = {{V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", {{720, 576}}, {{1, 25}}}};
    camera->inputStandards[1] = V4L2_STD_NTSC | V4L2_STD_PAL;
    use(camera);
    connect();
    const VideoFormat ntsc{V4L2_PIX_FMT_YUYV, 720, 480, "YUYV 4:2:2", {}};
    const VideoFormat pal{V4L2_PIX_FMT_YUYV, 720, 576, "YUYV 4:2:2", {}};
    // meetFormat() returns a description of what it changed, or an empty text if it changed
    // nothing, as in the three calls around here.
    EXPECT_EQ(m_driver->meetFormat(ntsc), "") << "the webcam input has no standard";
    ASSERT_TRUE(succeeded(m_driver->setInput(1)));
    EXPECT_EQ(m_driver->meetFormat(pal), "") << "already at PAL";
    EXPECT_EQ(m_driver->meetFormat({V4L2_PIX_FMT_YUYV, 640, 360, "YUYV 4:2:2", {}}), "");
    EXPECT_EQ(m_camera->currentStandard(), V4L2_STD_PAL);

    // This must come before setFormat(): the TV input was given 576 lines only, and 720x480
    // appears among the formats once the standard is NTSC.
    EXPECT_EQ(m_driver->meetFormat(ntsc), "the TV standard NTSC of input 1 (TV)");
    EXPECT_EQ(m_camera->currentStandard(), V4L2_STD_NTSC);
    ASSERT_TRUE(std::find(m_driver->formats().begin(), m_driver->formats().end(), ntsc) !=
                m_driver->formats().end());
    ASSERT_TRUE(succeeded(m_driver->setFormat(ntsc)));
    deliver(m_camera->rawPicture(4));
    EXPECT_EQ(newest()->height, 480);

    // Replugged: the device starts at its defaults (input 0, PAL on the TV input).
    m_camera->unplug();
    ASSERT_TRUE(runUntil([&] { return !m_errors.empty(); }));
    m_camera->replug();
    ASSERT_TRUE(advanceUntilStreaming());
    // The restored settings build on one another: the standard belongs to the input, and the sizes
    // on offer follow the standard. Input 1, then NTSC, then 480 lines is therefore the order that
    // can work.
    EXPECT_EQ(m_camera->currentInput(), 1);
    EXPECT_EQ(m_camera->currentStandard(), V4L2_STD_NTSC);
    EXPECT_EQ(m_camera->currentFormat().height, 480u);

    // The switch works in the other direction too, and on a device that has been reopened.
    EXPECT_EQ(m_driver->meetFormat(pal), "the TV standard PAL of input 1 (TV)");
    EXPECT_EQ(m_camera->currentStandard(), V4L2_STD_PAL);
}

} // namespace
