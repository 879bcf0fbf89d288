// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/v4l2/V4l2Controls.h"

#include "platform/avicap/drivers/v4l2/V4l2Error.h"
#include "platform/avicap/drivers/v4l2/V4l2Fd.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <optional>

namespace avicap {

namespace {

// Turns the controls a V4L2 device reports into PictureControl entries and writes single values
// back. The query walks the device's controls, keeps those that pass a filter on flags, class and
// type, and describes each kept one with its range, menu choices and present value. Nothing is
// stored between calls: both public methods work on the open descriptor they are given, so a list
// shows the device as it was at that moment.
bool wanted(const v4l2_queryctrl& query)
{
    if ((query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) != 0)
        return false;
    // The class sits in the upper bits of the id, so codec and other non-camera classes drop out
    // here.
    const std::uint32_t controlClass = V4L2_CTRL_ID2CLASS(query.id);
    if (controlClass != V4L2_CTRL_CLASS_USER && controlClass != V4L2_CTRL_CLASS_CAMERA)
        return false;
    switch (query.type) {
    case V4L2_CTRL_TYPE_INTEGER:
    case V4L2_CTRL_TYPE_BOOLEAN:
    case V4L2_CTRL_TYPE_MENU:
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        return true;
    // Buttons, strings and 64-bit values end up here: they have no single int value to show and
    // set.
    default:
        return false;
    }
}

PictureControl describe(const V4l2Fd& fd, const v4l2_queryctrl& query)
{
    PictureControl control;
    control.id = query.id;
    control.name = v4l2FixedText(query.name, sizeof query.name);
    control.minimum = query.minimum;
    control.maximum = query.maximum;
    // A step of 0 becomes 1, so the step handed on is always positive.
    control.step = query.step > 0 ? query.step : 1;
    control.defaultValue = query.default_value;
    control.kind = query.type == V4L2_CTRL_TYPE_BOOLEAN   ? PictureControl::Kind::Boolean
                   : query.type == V4L2_CTRL_TYPE_INTEGER ? PictureControl::Kind::Integer
                                                          : PictureControl::Kind::Menu;
    if (control.kind == PictureControl::Kind::Menu) {
        // Menus may have holes: an index the driver refuses is no choice. A menu is short; the
        // bound only guards against a driver's nonsense range.
        constexpr int maxItems = 256;
        // With a range of 0 to 1000 only the indexes 0 to 255 are asked for. The index itself is
        // stored with each text, so holes do not shift later choices.
        for (int index = query.minimum; index <= query.maximum && index - query.minimum < maxItems;
             ++index) {
            v4l2_querymenu item{};
            item.id = query.id;
            item.index = static_cast<std::uint32_t>(index);
            if (fd.ioctl(VIDIOC_QUERYMENU, &item) != 0)
                continue;
            // Name and value share a union in v4l2_querymenu: only the control's type tells which
            // of the two the driver filled.
            control.menu.emplace_back(index, query.type == V4L2_CTRL_TYPE_MENU
                                                 ? v4l2FixedText(item.name, sizeof item.name)
                                                 : std::to_string(item.value));
        }
    }
    v4l2_control current{};
    current.id = query.id;
    // A control that cannot be read right now is still listed, with its default as the value.
    control.value = fd.ioctl(VIDIOC_G_CTRL, &current) == 0 ? current.value : query.default_value;
    return control;
}

std::optional<v4l2_queryctrl> queryOne(const V4l2Fd& fd, std::uint32_t id)
{
    v4l2_queryctrl query{};
    query.id = id;
    if (fd.ioctl(VIDIOC_QUERYCTRL, &query) != 0)
        return std::nullopt;
    return query;
}

} // namespace

std::vector<PictureControl> V4l2Controls::query(const V4l2Fd& fd)
{
    std::vector<PictureControl> controls;
    v4l2_queryctrl query{};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    // This first call also tests whether the driver knows the flag; only its failure leads to the
    // one-by-one search below.
    if (fd.ioctl(VIDIOC_QUERYCTRL, &query) == 0) {
        do {
            if (wanted(query))
                controls.push_back(describe(fd, query));
            // The driver has put the found id into query without the flag. Setting it again asks
            // for the next higher id: after 0x00980900 the request is 0x80980900. The refusal
            // after the last control ends the loop.
            query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        } while (fd.ioctl(VIDIOC_QUERYCTRL, &query) == 0);
        return controls;
    }
    // Drivers older than the NEXT_CTRL flag: ask for every user control one by one.
    for (std::uint32_t id = V4L2_CID_BASE; id < V4L2_CID_LASTP1; ++id)
        if (const auto one = queryOne(fd, id); one && wanted(*one))
            controls.push_back(describe(fd, *one));
    return controls;
}

Result V4l2Controls::set(const V4l2Fd& fd, std::uint32_t id, int value)
{
    v4l2_control control{};
    control.id = id;
    control.value = value;
    return fd.call(VIDIOC_S_CTRL, &control);
}

} // namespace avicap
