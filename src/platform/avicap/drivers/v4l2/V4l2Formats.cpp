// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/v4l2/V4l2Formats.h"

#include "platform/avicap/drivers/v4l2/V4l2Error.h"
#include "platform/avicap/drivers/v4l2/V4l2Fd.h"
#include "platform/avicap/drivers/v4l2/V4l2FrameCopier.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace avicap {

namespace {

// The size the device is set to now: a TV input's 720x576 lies in its range, not in the
// common sizes.
std::pair<int, int> currentSize(const V4l2Fd& fd, std::uint32_t bufferType)
{
    // A failed query gives 0x0, which frameSizes drops again because it is never above the range's
    // minimum.
    v4l2_format current{};
    current.type = bufferType;
    if (fd.ioctl(VIDIOC_G_FMT, &current) != 0)
        return {0, 0};
    // fmt is a union, and the buffer type decides which member the driver has filled.
    if (bufferType == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE)
        return {static_cast<int>(current.fmt.pix_mp.width),
                static_cast<int>(current.fmt.pix_mp.height)};
    return {static_cast<int>(current.fmt.pix.width), static_cast<int>(current.fmt.pix.height)};
}

std::vector<std::pair<int, int>> frameSizes(const V4l2Fd& fd, std::uint32_t fourcc,
                                            std::uint32_t bufferType)
{
    std::vector<std::pair<int, int>> sizes;
    for (std::uint32_t index = 0;; ++index) {
        v4l2_frmsizeenum size{};
        size.index = index;
        size.pixel_format = fourcc;
        // The enumeration has no count: the index rises until the driver refuses it. A refusal at
        // index 0 leaves the list empty for the fallback below.
        if (fd.ioctl(VIDIOC_ENUM_FRAMESIZES, &size) != 0)
            break;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.emplace_back(size.discrete.width, size.discrete.height);
            continue;
        }
        const v4l2_frmsize_stepwise& range = size.stepwise;
        static constexpr std::pair<int, int> common[] = {{160, 120},   {320, 240},  {640, 480},
                                                         {800, 600},   {1024, 768}, {1280, 720},
                                                         {1280, 1024}, {1920, 1080}};
        // The smallest size goes first and the largest last, with the usable sizes between them in
        // ascending order.
        sizes.emplace_back(range.min_width, range.min_height);
        const auto [currentWidth, currentHeight] = currentSize(fd, bufferType);
        std::vector<std::pair<int, int>> within(std::begin(common), std::end(common));
        within.emplace_back(currentWidth, currentHeight);
        // Pairs sort by width, then height, which puts the current size in its place among the
        // common ones. If it equals one of them it appears twice, and query() drops the second.
        std::sort(within.begin(), within.end());
        for (const auto& [w, h] : within) {
            const auto width = static_cast<std::uint32_t>(w);
            const auto height = static_cast<std::uint32_t>(h);
            // The bounds are exclusive because the minimum and maximum are added on their own. For
            // a range of 160x120 to 1280x720, 640x480 passes, 1024x768 is too high, and 1280x720
            // comes only from the maximum.
            const bool inRange = width > range.min_width && width < range.max_width &&
                                 height > range.min_height && height < range.max_height;
            // Steps count from the minimum, not from zero: with a minimum width of 48 and a step
            // of 32, 640 is off the grid, as 592 leaves a remainder of 16. A step of 0 is tested
            // first to avoid dividing by zero. For a size below the minimum the unsigned
            // subtraction wraps, but inRange already rules that size out.
            const bool onStep =
                (range.step_width == 0 || (width - range.min_width) % range.step_width == 0) &&
                (range.step_height == 0 || (height - range.min_height) % range.step_height == 0);
            if (inRange && onStep)
                sizes.emplace_back(w, h);
        }
        sizes.emplace_back(range.max_width, range.max_height);
        break; // a range is the only entry
    }
    if (sizes.empty()) {
        // Drivers that do not list sizes still have the current one.
        v4l2_format current{};
        current.type = bufferType;
        if (fd.ioctl(VIDIOC_G_FMT, &current) == 0) {
            if (bufferType == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE) {
                // The current size counts only if the device is set to this very pixel format, as
                // it says nothing about the sizes of another one.
                if (current.fmt.pix_mp.pixelformat == fourcc)
                    sizes.emplace_back(static_cast<int>(current.fmt.pix_mp.width),
                                       static_cast<int>(current.fmt.pix_mp.height));
            } else if (current.fmt.pix.pixelformat == fourcc) {
                sizes.emplace_back(current.fmt.pix.width, current.fmt.pix.height);
            }
        }
    }
    return sizes;
}

std::vector<double> frameRates(const V4l2Fd& fd, std::uint32_t fourcc, int width, int height)
{
    std::vector<double> rates;
    for (std::uint32_t index = 0;; ++index) {
        v4l2_frmivalenum interval{};
        interval.index = index;
        interval.pixel_format = fourcc;
        interval.width = static_cast<std::uint32_t>(width);
        interval.height = static_cast<std::uint32_t>(height);
        if (fd.ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0)
            break;
        // V4L2 gives the time per frame, so the rate is the fraction turned over: 1/30 s becomes
        // 30.0 and 1001/30000 s about 29.97. A zero numerator gives 0.0 instead of a division by
        // zero.
        auto rate = [](const v4l2_fract& f) {
            return f.numerator == 0 ? 0.0 : static_cast<double>(f.denominator) / f.numerator;
        };
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            rates.push_back(rate(interval.discrete));
            continue;
        }
        // A range: its fastest and its slowest rate.
        rates.push_back(rate(interval.stepwise.min));
        // The longest interval is the slowest rate. Steps in between are not listed.
        rates.push_back(rate(interval.stepwise.max));
        break;
    }
    // Removes the 0.0 entries that stand for unusable intervals. The list may end up empty, also
    // when the driver names no intervals at all.
    std::erase(rates, 0.0);
    return rates;
}

} // namespace

std::string V4l2Formats::fourccText(std::uint32_t fourcc)
{
    std::string text;
    // The first character is in the lowest byte: 0x56595559 gives 59, 55, 59, 56 in hex, which is
    // "YUYV". Padding is left out, so "Y16 " becomes "Y16".
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>((fourcc >> shift) & 0xFF);
        if (c != ' ' && c != '\0')
            text += c;
    }
    return text;
}

// Returns the buffer type to use in later requests, or 0 when the node cannot stream captured
// video; no V4L2 buffer type has the value 0. A node that offers both kinds is used as
// single-planar.
std::uint32_t V4l2Formats::captureType(std::uint32_t nodeCaps)
{
    if ((nodeCaps & V4L2_CAP_STREAMING) == 0)
        return 0;
    if ((nodeCaps & V4L2_CAP_VIDEO_CAPTURE) != 0)
        return V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if ((nodeCaps & V4L2_CAP_VIDEO_CAPTURE_MPLANE) != 0)
        return V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    return 0;
}

// Tells whether the format is made in software by libv4l2, which marks such formats as emulated in
// the enumeration. A format the device does not list counts as not converted.
bool V4l2Formats::converted(const V4l2Fd& fd, std::uint32_t bufferType, std::uint32_t fourcc)
{
    for (std::uint32_t index = 0;; ++index) {
        v4l2_fmtdesc description{};
        description.index = index;
        description.type = bufferType;
        if (fd.ioctl(VIDIOC_ENUM_FMT, &description) != 0)
            return false;
        if (description.pixelformat == fourcc)
            return (description.flags & V4L2_FMT_FLAG_EMULATED) != 0;
    }
}

// Builds one entry for each pair of pixel format and size, in the order the device lists them,
// with the frame rates asked for that exact pair.
std::vector<VideoFormat> V4l2Formats::query(const V4l2Fd& fd, std::uint32_t bufferType)
{
    std::vector<VideoFormat> formats;
    for (std::uint32_t index = 0;; ++index) {
        v4l2_fmtdesc description{};
        description.index = index;
        description.type = bufferType;
        if (fd.ioctl(VIDIOC_ENUM_FMT, &description) != 0)
            break;
        // Formats the copier cannot turn into frames are not offered. The loop goes on, since
        // later entries may be supported.
        if (!V4l2FrameCopier::supported(description.pixelformat))
            continue;
        std::string text = v4l2FixedText(description.description, sizeof description.description);
        if (text.empty())
            text = fourccText(description.pixelformat);
        for (const auto& [width, height] : frameSizes(fd, description.pixelformat, bufferType)) {
            VideoFormat format;
            format.fourcc = description.pixelformat;
            format.width = width;
            format.height = height;
            format.description = text;
            format.frameRates = frameRates(fd, description.pixelformat, width, height);
            // The same format can come up twice, for example when a range has equal minimum and
            // maximum sizes; the first one is kept.
            if (std::find(formats.begin(), formats.end(), format) == formats.end())
                formats.push_back(std::move(format));
        }
    }
    return formats;
}

} // namespace avicap
