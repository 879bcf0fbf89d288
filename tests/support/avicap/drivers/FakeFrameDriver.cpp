// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/avicap/drivers/FakeFrameDriver.h"

#include "platform/avicap/picture/TurboJpeg.h"
#include "platform/win/Clock.h"

#include <algorithm>

namespace avicap {

namespace {

// A ramp that is far from black anywhere, moved along by the frame number.
std::vector<std::uint8_t> bgrPicture(int width, int height, std::uint64_t sequence, int brightness)
{
    // Rows are packed without padding, so the stride is width * 3, the same value newestFrame()
    // hands to the JPEG compressor.
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
            // Blue runs from 64 to 191 and repeats every 128 pixels. Adding sequence shifts the
            // ramp one pixel to the left per frame, so neighbouring frames differ: x = 100 in
            // frame 30 gives 64 + 130 % 128 = 66.
            p[0] = static_cast<std::uint8_t>(64 + (x + sequence) % 128);
            p[1] = static_cast<std::uint8_t>(64 + y % 128);
            // The control's range of -64 to 64 gives 64 to 192 here. The clamp keeps the cast from
            // wrapping if a test writes a larger value straight into pictureControls.
            p[2] = static_cast<std::uint8_t>(std::clamp(128 + brightness, 0, 255));
        }
    return bgr;
}

std::vector<std::uint8_t> yuyvPicture(int width, int height, std::uint64_t sequence)
{
    std::vector<std::uint8_t> yuyv(static_cast<std::size_t>(width) * height * 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) {
            // Four bytes hold two pixels as Y0 U Y1 V. The width has to be even, or the last pair
            // of a row would reach past it.
            std::uint8_t* p = &yuyv[(static_cast<std::size_t>(y) * width + x) * 2];
            // Luma stays between 80 and 199 and carries all the movement; the chroma bytes are
            // constant.
            p[0] = static_cast<std::uint8_t>(80 + (x + sequence) % 120);
            p[1] = 90;
            p[2] = static_cast<std::uint8_t>(80 + (x + 1 + sequence) % 120);
            p[3] = 170;
        }
    return yuyv;
}

} // namespace

FakeFrameDriver::FakeFrameDriver(std::string name, std::string version)
    : m_description{std::move(name), std::move(version)}
{
    for (const auto& [width, height] :
         {std::pair(160, 120), std::pair(320, 240), std::pair(640, 480)}) {
        offered.push_back({Bgr24, width, height, "BGR 8:8:8", {15.0, 30.0}});
        offered.push_back({Yuyv, width, height, "YUYV 4:2:2", {15.0, 30.0}});
        offered.push_back({Mjpg, width, height, "Motion-JPEG", {30.0}});
    }
    // Each size adds three entries, so index 3 is the first entry of the second size. Reordering
    // the pushes above changes the starting format.
    current = offered[3]; // 320x240 BGR24

    PictureControl brightness;
    brightness.id = BrightnessId;
    brightness.name = "Brightness";
    brightness.minimum = -64;
    brightness.maximum = 64;
    brightness.value = 0;
    pictureControls.push_back(brightness);

    PictureControl mirror;
    mirror.id = MirrorId;
    mirror.name = "Mirror";
    mirror.kind = PictureControl::Kind::Boolean;
    mirror.maximum = 1;
    pictureControls.push_back(mirror);

    // This control and the mirror are only stored and reported; brightness is the one that
    // newestFrame() reads.
    PictureControl powerLine;
    powerLine.id = PowerLineId;
    powerLine.name = "Power Line Frequency";
    powerLine.kind = PictureControl::Kind::Menu;
    powerLine.maximum = 2;
    powerLine.defaultValue = 1;
    powerLine.value = 1;
    powerLine.menu = {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}};
    pictureControls.push_back(powerLine);
}

void FakeFrameDriver::lose(const std::string& reason)
{
    // Set before the notification, so that a listener asking for a frame from inside it already
    // gets the failure. The driver still counts as connected.
    frameError = reason;
    notifyError(reason);
}

void FakeFrameDriver::comeBack()
{
    frameError.clear();
    notifyError({});
}

Result FakeFrameDriver::connect()
{
    // Counted before the refusal is checked, so refused attempts are included.
    ++connects;
    if (!connectError.empty())
        return Result::failure(connectError);
    m_connected = true;
    return Result::success();
}

void FakeFrameDriver::disconnect()
{
    ++disconnects;
    // The frame number and the chosen format outlive the connection, so numbering goes on after a
    // reconnect.
    m_connected = false;
}

Result FakeFrameDriver::setFormat(const VideoFormat& format)
{
    if (std::find(offered.begin(), offered.end(), format) == offered.end())
        return Result::failure("format not offered");
    current = *std::find(offered.begin(), offered.end(), format);
    ++formatsSet;
    // Without this a frozen driver would go on returning a frame in the old format.
    m_last.reset();
    return Result::success();
}

Result FakeFrameDriver::setInput(int index)
{
    if (index < 0 || index >= static_cast<int>(videoInputs.size()))
        return Result::failure("no such input");
    currentInput = index;
    // An input without a list of its own keeps whatever offer is in force, even one left by
    // another input. The current format stays until setFormat() is called.
    if (const auto own = offeredByInput.find(index); own != offeredByInput.end())
        offered = own->second;
    return Result::success();
}

Result FakeFrameDriver::setControl(std::uint32_t id, int value)
{
    for (PictureControl& control : pictureControls)
        if (control.id == id) {
            // Both ends are allowed: brightness 64 is taken, 65 is refused. A refused value is not
            // noted in controlsSet.
            if (value < control.minimum || value > control.maximum)
                return Result::failure("value out of range");
            control.value = value;
            controlsSet[id] = value;
            return Result::success();
        }
    return Result::failure("no such control");
}

Expected<std::shared_ptr<const Frame>> FakeFrameDriver::newestFrame()
{
    if (!m_connected)
        return Result::failure("not connected");
    if (!frameError.empty())
        return Result::failure(frameError);
    // Freezing needs a frame to repeat, so the first call, or the first after setFormat(), still
    // makes one. A lost device or a scripted error takes precedence.
    if (frozen && m_last)
        return m_last;
    auto frame = std::make_shared<Frame>();
    frame->width = current.width;
    frame->height = current.height;
    // The first frame is number 1. A failed JPEG compression uses up a number too, but does not
    // count in framesMade or replace the last frame.
    frame->sequence = ++m_sequence;
    frame->captured = win::Clock::now();
    int brightness = 0;
    for (const PictureControl& control : pictureControls)
        if (control.id == BrightnessId)
            brightness = control.value;
    if (current.fourcc == Yuyv) {
        frame->pixelFormat = AV_PIX_FMT_YUYV422;
        frame->data = yuyvPicture(current.width, current.height, m_sequence);
    } else if (current.fourcc == Mjpg) {
        frame->jpeg = true;
        TurboJpeg jpeg;
        const auto bgr = bgrPicture(current.width, current.height, m_sequence, brightness);
        if (const Result encoded = jpeg.compress(bgr.data(), current.width, current.height,
                                                 current.width * 3, 90, frame->data);
            !encoded)
            return Result::failure(encoded.error());
    } else {
        // Any format that is neither YUYV nor MJPG ends up here as BGR24.
        frame->pixelFormat = AV_PIX_FMT_BGR24;
        frame->data = bgrPicture(current.width, current.height, m_sequence, brightness);
    }
    ++framesMade;
    m_last = frame;
    return frame;
}

} // namespace avicap
