// SPDX-License-Identifier: GPL-2.0-or-later
// The ring of streaming buffers against devices that answer wrongly: a start that fails part of
// the way, a buffer handed out twice, answers that point outside the buffers.

#include "platform/avicap/drivers/v4l2/V4l2Stream.h"

#include "platform/avicap/drivers/v4l2/V4l2Fd.h"
#include "support/avicap/base/Succeeded.h"
#include "support/avicap/drivers/v4l2/FakeV4l2Device.h"
#include "support/avicap/drivers/v4l2/FaultyV4l2Device.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <functional>

namespace {

using avicap::V4l2Fd;
using avicap::V4l2Stream;
using testing::HasSubstr;
using testing_support::FakeV4l2Device;
using testing_support::FaultyV4l2Device;
using testing_support::succeeded;
using testing_support::whyFailed;

// Runs a V4l2Stream on a fake camera reached through a wrapper that can refuse requests or falsify
// their answers. Each test opens the node, starts the ring, sends pictures made from a seed and
// compares what the stream holds with the camera's own counts of mapped and queued buffers. Faults
// in the start itself are set between open() and start(); faults in dequeuing are set after
// start(), so that the ring is running when they strike. Pictures from different seeds show which
// one a buffer contains.
const std::string Path = "/dev/video0";
// Above the 2 buffers a start needs, so that a start can also fail with some buffers mapped and
// others not.
constexpr unsigned Buffers = 4;

class V4l2StreamTest : public testing::Test
{
protected:
    // One flag sets both the camera's kind and the stream's buffer type, so the two cannot
    // disagree.
    void open(bool multiPlanar = false)
    {
        m_camera->multiPlanar = multiPlanar;
        auto fd = V4l2Fd::open(m_device, Path);
        ASSERT_TRUE(succeeded(fd));
        m_fd = std::move(fd).value();
        m_stream = std::make_unique<V4l2Stream>(
            *m_fd, multiPlanar ? V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE : V4L2_BUF_TYPE_VIDEO_CAPTURE);
    }

    void start() { ASSERT_TRUE(succeeded(m_stream->start(Buffers))); }

    // The new pictures; -1 when the stream failed.
    int take()
    {
        // Checked with EXPECT below, because ASSERT returns without a value and does not compile
        // in a function that returns int.
        const avicap::Expected<int> pictures = m_stream->dequeueAll(nullptr);
        EXPECT_TRUE(succeeded(pictures));
        return pictures ? *pictures : -1;
    }

    // Copies the held bytes, so that they compare by content with a picture. Call it only while
    // the stream holds one.
    std::vector<std::uint8_t> held() const
    {
        return {m_stream->heldData(), m_stream->heldData() + m_stream->heldBytes()};
    }

    // Fills every buffer the device has queued, as a camera goes on sending while nobody reads.
    void fillTheRing()
    {
        // Ends when the device has no queued buffer left to fill. Seeds from 100 up keep these
        // pictures apart from the tests' own, which use 1 to 3.
        for (std::uint8_t seed = 100; m_camera->sendFrame(m_camera->rawPicture(seed)); ++seed) {
        }
    }

    std::shared_ptr<FakeV4l2Device> m_camera = FakeV4l2Device::yuyvCamera();
    // Built from m_camera, so it must be declared after it.
    std::shared_ptr<FaultyV4l2Device> m_device = std::make_shared<FaultyV4l2Device>(m_camera);
    std::unique_ptr<V4l2Fd> m_fd;
    // Declared last, so destroyed first: the stream is gone before the descriptor it was built on.
    std::unique_ptr<V4l2Stream> m_stream;
};

TEST_F(V4l2StreamTest, StopGivesEveryBufferBackSoThatTheStreamStartsAgain)
{
    open();
    start();
    EXPECT_EQ(m_camera->mappedBuffers(), static_cast<int>(Buffers));
    ASSERT_TRUE(m_camera->sendFrame(m_camera->rawPicture(1)));
    ASSERT_EQ(take(), 1);
    // The picture just taken is still held here, so stopping must let go of that buffer as well as
    // the queued ones.
    m_stream->stop();
    EXPECT_FALSE(m_stream->streaming());
    EXPECT_FALSE(m_stream->holding());
    EXPECT_EQ(m_camera->mappedBuffers(), 0);
    EXPECT_FALSE(m_camera->streaming());

    // A buffer left mapped would keep the device from giving out new ones.
    start();
    ASSERT_TRUE(m_camera->sendFrame(m_camera->rawPicture(2)));
    ASSERT_EQ(take(), 1);
    EXPECT_EQ(held(), m_camera->rawPicture(2));
}

struct StartFault
{
    const char* name;
    bool multiPlanar;
    // Applied once the node is open, so the fault meets the start and not the opening.
    std::function<void(FaultyV4l2Device&)> inject;
    // Part of the expected message, matched as a substring.
    const char* reason;
};

void PrintTo(const StartFault& c, std::ostream* os)
{
    *os << c.name;
}

class V4l2StreamStartFault : public V4l2StreamTest, public testing::WithParamInterface<StartFault>
{
};

TEST_P(V4l2StreamStartFault, FailsWithTheReasonAndLeavesNothingMappedOrRequested)
{
    const StartFault& c = GetParam();
    open(c.multiPlanar);
    c.inject(*m_device);
    const avicap::Result started = m_stream->start(Buffers);
    EXPECT_THAT(whyFailed(started), HasSubstr(c.reason));
    EXPECT_FALSE(m_stream->streaming());
    // With mapsAllowed at 2, the third of four mappings fails, and the two made before it must be
    // undone to reach 0.
    EXPECT_EQ(m_camera->mappedBuffers(), 0);
    EXPECT_FALSE(m_camera->streaming());

    // Nothing was left requested: once the device behaves, the same descriptor streams.
    m_device->refuse = nullptr;
    m_device->tamper = nullptr;
    // Lifts the limit: the start below needs all four mappings.
    m_device->mapsAllowed = -1;
    start();
    ASSERT_TRUE(m_camera->sendFrame(m_camera->rawPicture(3)));
    ASSERT_EQ(take(), 1);
    EXPECT_EQ(held(), m_camera->rawPicture(3));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, V4l2StreamStartFault,
    testing::Values(StartFault{"OneBufferGranted", false,
                               [](FaultyV4l2Device& d) {
                                   d.tamper = [](unsigned long request, void* arg) {
                                       auto* r = static_cast<v4l2_requestbuffers*>(arg);
                                       // The count is read only for VIDIOC_REQBUFS, as other
                                       // requests pass other structures. A count of 0 frees the
                                       // buffers in V4L2 and is left alone.
                                       if (request == VIDIOC_REQBUFS && r->count > 0)
                                           r->count = 1;
                                       return 0;
                                   };
                               },
                               "the device gave 1 buffers, 2 are needed"},
                    StartFault{"ThirdMappingRefused", false,
                               [](FaultyV4l2Device& d) { d.mapsAllowed = 2; }, "mmap"},
                    StartFault{"TwoPlanes", true,
                               [](FaultyV4l2Device& d) {
                                   d.tamper = [](unsigned long request, void* arg) {
                                       // For multi-planar buffers, length is the number of planes,
                                       // not a size in bytes, hence the multi-planar node in this
                                       // case.
                                       if (request == VIDIOC_QUERYBUF)
                                           static_cast<v4l2_buffer*>(arg)->length = 2;
                                       return 0;
                                   };
                               },
                               "the format has 2 planes, one is read"},
                    StartFault{"StreamOnRefused", false,
                               [](FaultyV4l2Device& d) {
                                   // A nonzero result is the errno the request fails with; 0 lets
                                   // it through.
                                   d.refuse = [](unsigned long request) {
                                       return request == VIDIOC_STREAMON ? EIO : 0;
                                   };
                               },
                               "VIDIOC_STREAMON on /dev/video0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Single-planar and multi-planar nodes.
class V4l2StreamPlanes : public V4l2StreamTest, public testing::WithParamInterface<bool>
{
};

// A driver that hands out a buffer it was not given back: the held picture must stay the
// stream's, or the device writes the next picture into it while it is copied.
TEST_P(V4l2StreamPlanes, ABufferHandedOutTwiceIsNotGivenBackWhileItIsHeld)
{
    open(GetParam());
    start();
    m_device->dequeueTwice = true;
    ASSERT_TRUE(m_camera->sendFrame(m_camera->rawPicture(1)));
    EXPECT_EQ(take(), 1);
    // One picture came out although its buffer was handed out twice. That buffer is held, so 3 of
    // 4 are queued.
    EXPECT_EQ(m_camera->queuedBuffers(), static_cast<int>(Buffers) - 1);
    ASSERT_TRUE(m_camera->sendFrame(m_camera->rawPicture(2)));
    EXPECT_EQ(take(), 1); // the buffer given back, then the new one twice
    // Again 3: the first buffer went back and the second is held. 4 would mean the held one was
    // queued too, 2 that the first never returned.
    EXPECT_EQ(m_camera->queuedBuffers(), static_cast<int>(Buffers) - 1);

    // Writes into every queued buffer. Had the held one been among them, it would now show a seed
    // from 100 up instead of 2.
    fillTheRing();
    EXPECT_EQ(held(), m_camera->rawPicture(2));
}

INSTANTIATE_TEST_SUITE_P(Nodes, V4l2StreamPlanes, testing::Bool(), [](const auto& info) {
    return info.param ? "MultiPlanar" : "SinglePlanar";
});

TEST_F(V4l2StreamTest, ABufferNumberBeyondTheRingFailsWithTheReason)
{
    open();
    start();
    m_device->tamper = [](unsigned long request, void* arg) {
        if (request == VIDIOC_DQBUF)
            static_cast<v4l2_buffer*>(arg)->index = 99;
        // The request itself succeeds; only the index in its answer is wrong. Four buffers have
        // the numbers 0 to 3.
        return 0;
    };
    ASSERT_TRUE(m_camera->sendFrame(m_camera->rawPicture(1)));
    EXPECT_EQ(whyFailed(m_stream->dequeueAll(nullptr)),
              "VIDIOC_DQBUF on /dev/video0: the device returned buffer 99 of 4");
    EXPECT_FALSE(m_stream->holding());
}

struct SizeCase
{
    const char* name;
    bool multiPlanar;
    // A plain function pointer is enough, since the edits capture nothing.
    void (*edit)(v4l2_buffer& buffer);
    bool picture; // else the buffer is no picture and goes back at once
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class V4l2StreamSizes : public V4l2StreamTest, public testing::WithParamInterface<SizeCase>
{
};

// Sizes a device reports are never read beyond its buffer.
TEST_P(V4l2StreamSizes, AreBoundByTheBuffer)
{
    const SizeCase& c = GetParam();
    // Multi-planar pictures start 16 bytes into their plane, so the held size must not count those
    // bytes.
    m_camera->dataOffset = c.multiPlanar ? 16 : 0;
    open(c.multiPlanar);
    start();
    m_device->tamper = [&c](unsigned long request, void* arg) {
        if (request == VIDIOC_DQBUF)
            c.edit(*static_cast<v4l2_buffer*>(arg));
        return 0;
    };
    ASSERT_TRUE(m_camera->sendFrame(m_camera->rawPicture(1)));
    const int pictures = take();
    if (c.picture) {
        EXPECT_EQ(pictures, 1);
        // The device claimed 1u << 30 bytes, and what is held must still be exactly one picture.
        EXPECT_EQ(m_stream->heldBytes(), m_camera->currentFormat().sizeimage);
    } else {
        // A rejected buffer is not a stream failure: take() expects success, with 0 pictures and
        // all four buffers queued again.
        EXPECT_EQ(pictures, 0);
        EXPECT_FALSE(m_stream->holding());
        EXPECT_EQ(m_camera->queuedBuffers(), static_cast<int>(Buffers));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, V4l2StreamSizes,
    testing::Values(SizeCase{"BytesUsedBeyondTheBuffer", false,
                             [](v4l2_buffer& b) { b.bytesused = 1u << 30; }, true},
                    SizeCase{"PlaneBytesUsedBeyondTheBuffer", true,
                             [](v4l2_buffer& b) { b.m.planes[0].bytesused = 1u << 30; }, true},
                    SizeCase{"DataOffsetBeyondBytesUsed", true,
                             [](v4l2_buffer& b) {
                                 // One byte past the end of the data: bytesused minus data_offset
                                 // would be -1, which wraps to 4294967295 in unsigned arithmetic.
                                 b.m.planes[0].data_offset = b.m.planes[0].bytesused + 1;
                             },
                             false},
                    SizeCase{"DataOffsetBeyondTheBuffer", true,
                             [](v4l2_buffer& b) {
                                 // The offset does not exceed the claimed bytes used, so comparing
                                 // these two alone reveals nothing; only the buffer's own length
                                 // shows that the offset lies outside.
                                 b.m.planes[0].data_offset = 1u << 30;
                                 b.m.planes[0].bytesused = 1u << 30;
                             },
                             false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
