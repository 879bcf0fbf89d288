// SPDX-License-Identifier: GPL-2.0-or-later
// A camera that lies: formats of any size with row strides and image sizes that do not add up,
// buffers whose byte counts pass their length or fall short, and buffers flagged as damaged.
// The driver takes every buffer through the fake device, holds what is plausible, and the
// preview converts what the driver hands out, as the recording makes JPEG's planes of it;
// nothing is read past a buffer.
#include "FuzzSupport.h"

#include "platform/avicap/drivers/v4l2/V4l2Driver.h"
#include "platform/avicap/drivers/v4l2/V4l2FrameCopier.h"
#include "platform/avicap/picture/JpegPlanes.h"
#include "platform/avicap/preview/PreviewConverter.h"
#include "support/avicap/drivers/v4l2/FakeV4l2Device.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::FakeV4l2Device;

// The count in the type must match the entries: a count too high leaves zero codes at the end,
// which pickFourcc would draw as if they were listed.
constexpr std::array<std::uint32_t, 14> Fourccs{
    V4L2_PIX_FMT_YUYV,  V4L2_PIX_FMT_UYVY,   V4L2_PIX_FMT_YVYU,   V4L2_PIX_FMT_RGB24,
    V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YVU420, V4L2_PIX_FMT_NV12,
    V4L2_PIX_FMT_NV21,  V4L2_PIX_FMT_GREY,   V4L2_PIX_FMT_RGB565, V4L2_PIX_FMT_YUV422P,
    V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_JPEG};

std::uint32_t pickFourcc(FuzzedDataProvider& in)
{
    // One bool from the input picks between a listed code and any 32-bit value, so the conversions
    // are reached often and unknown codes still occur. The range includes both ends, hence the
    // size less one.
    return in.ConsumeBool() ? Fourccs[in.ConsumeIntegralInRange<std::size_t>(0, Fourccs.size() - 1)]
                            : in.ConsumeIntegral<std::uint32_t>();
}

// Passes every call to the fake camera and changes what the format and buffer answers say.
class LyingDevice : public avicap::V4l2Device
{
public:
    struct FormatLie
    {
        bool active = false;
        std::uint32_t pixelformat = 0, width = 0, height = 0, bytesperline = 0, sizeimage = 0;
    };
    struct BufferLie
    {
        bool active = false;
        std::uint32_t bytesused = 0, flags = 0;
    };

    explicit LyingDevice(std::shared_ptr<FakeV4l2Device> camera) : m_camera(std::move(camera)) {}

    // The fuzz target sets these directly and ioctl reads them at each call, so a change shows in
    // the next answer. The format is set once before the driver exists, the buffer anew for each
    // frame.
    FormatLie format;
    BufferLie buffer;

    int open(const std::string& path, int flags) override { return m_camera->open(path, flags); }
    int close(int fd) override { return m_camera->close(fd); }
    void* mmap(std::size_t length, int prot, int flags, int fd, off_t offset) override
    {
        return m_camera->mmap(length, prot, flags, fd, offset);
    }
    int munmap(void* address, std::size_t length) override
    {
        return m_camera->munmap(address, length);
    }
    int poll(int fd, short events, int timeoutMs) override
    {
        return m_camera->poll(fd, events, timeoutMs);
    }
    // The fake camera handles the request first with the caller's own values; only its answer is
    // then overwritten. After VIDIOC_S_FMT the camera and the driver may therefore hold different
    // formats. A failed call is returned as it is.
    int ioctl(int fd, unsigned long request, void* arg) override
    {
        const int result = m_camera->ioctl(fd, request, arg);
        if (result != 0)
            return result;
        if ((request == VIDIOC_G_FMT || request == VIDIOC_S_FMT || request == VIDIOC_TRY_FMT) &&
            format.active) {
            v4l2_pix_format& pix = static_cast<v4l2_format*>(arg)->fmt.pix;
            pix.pixelformat = format.pixelformat;
            pix.width = format.width;
            pix.height = format.height;
            pix.bytesperline = format.bytesperline;
            pix.sizeimage = format.sizeimage;
        }
        // Only the byte count and flags are replaced; the buffer's index stays the camera's. The
        // flags are replaced whole, so a lie of 0 also clears what the camera had set.
        if (request == VIDIOC_DQBUF && buffer.active) {
            auto* b = static_cast<v4l2_buffer*>(arg);
            b->bytesused = buffer.bytesused;
            b->flags = buffer.flags;
        }
        return result;
    }

private:
    std::shared_ptr<FakeV4l2Device> m_camera;
};

void runEvents()
{
    // Without WaitForMoreEvents a pass returns when nothing is pending, so this cannot hang; work
    // that one pass queues gets its turn in the next.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Static, so that one application serves every input. QCoreApplication keeps a reference to
    // the argument count, which therefore has to be the fuzzer's own and not a local copy.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    auto camera = std::make_shared<FakeV4l2Device>();
    camera->card = "Fuzz Camera";
    const int width = in.ConsumeIntegralInRange(1, 96);
    const int height = in.ConsumeIntegralInRange(1, 96);
    camera->formats = {{pickFourcc(in), "fuzz", {{width, height}}, {{1, 30}}}};
    camera->rowPadding = in.ConsumeIntegralInRange<std::uint32_t>(0, 64);

    auto device = std::make_shared<LyingDevice>(camera);
    if (in.ConsumeBool()) {
        device->format.active = true;
        device->format.pixelformat = pickFourcc(in);
        // Small sizes run from 0 to 200, so they include an empty picture and ones larger than the
        // camera's limit of 96; the other branch gives sizes whose products can overflow 32 bits.
        device->format.width = in.ConsumeBool() ? in.ConsumeIntegralInRange(0u, 200u)
                                                : in.ConsumeIntegral<std::uint32_t>();
        device->format.height = in.ConsumeBool() ? in.ConsumeIntegralInRange(0u, 200u)
                                                 : in.ConsumeIntegral<std::uint32_t>();
        // Strides of 0 to 1023 fall on both sides of a real row: RGB24 at a width of 200 needs 600
        // bytes.
        device->format.bytesperline = in.ConsumeIntegral<std::uint32_t>() % 1024;
        device->format.sizeimage = in.ConsumeIntegral<std::uint32_t>();
    }

    const std::string path = "/dev/video0";
    // The factory hands out the device made above, so the lies set in the loop reach the driver
    // that is already connected.
    avicap::V4l2Driver driver(path, avicap::DriverDescription{"Fuzz", "fuzz 1.0"},
                              [device](const std::string&) { return device; });
    // Refusing an implausible format is a valid outcome, not a finding.
    if (!driver.connect())
        return 0;

    // Made once for all frames of an input, so anything they keep from one frame meets the next.
    avicap::PreviewConverter preview;
    avicap::JpegPlanes planes;
    const int frames = in.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < frames && in.remaining_bytes() > 0; ++i) {
        device->buffer.active = in.ConsumeBool();
        device->buffer.bytesused = in.ConsumeIntegral<std::uint32_t>();
        device->buffer.flags = in.ConsumeBool() ? V4L2_BUF_FLAG_ERROR : 0;
        // The upper bound passes the largest RGB24 picture, 96 * 96 * 3 = 27648 bytes, so a
        // payload can fall short of a picture or exceed it. Fewer bytes come back when the input
        // runs out.
        const auto picture = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 40000));
        // The flags go to the camera as well, because the lie in the dequeued buffer applies only
        // while it is active.
        camera->sendFrame(picture, device->buffer.flags);
        runEvents();
        if (auto frame = driver.newestFrame()) {
            QRect all; // null: the whole frame
            QImage image;
            (void)preview.convert(**frame, all, std::nullopt, image);
            // What takes() turns down must not reach fill(). Both results are ignored, as a
            // refusal is fine and only a bad memory access or a crash counts.
            if (avicap::JpegPlanes::takes(**frame))
                (void)planes.fill(**frame);
        }
    }
    driver.disconnect();
    return 0;
}
