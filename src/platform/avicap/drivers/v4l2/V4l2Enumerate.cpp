// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/v4l2/V4l2Enumerate.h"

#include "platform/avicap/drivers/v4l2/V4l2Driver.h"
#include "platform/avicap/drivers/v4l2/V4l2Error.h"
#include "platform/avicap/drivers/v4l2/V4l2Fd.h"
#include "platform/avicap/drivers/v4l2/V4l2Formats.h"
#include "platform/avicap/drivers/v4l2/V4l2LibDevice.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace avicap {

namespace {

// The number of ".../videoN", or nullopt for any other name.
std::optional<unsigned> nodeNumber(const std::string& path)
{
    // Requires at least one character after the prefix, so a bare "video" is rejected before any
    // digits are parsed.
    const std::string name = std::filesystem::path(path).filename().string();
    constexpr std::string_view prefix = "video";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    unsigned number = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, number);
    // The whole rest of the name has to be a number: "video10" gives 10, while "video1x" stops at
    // the x and is rejected. A minus sign or a number too large for unsigned sets ec and is
    // rejected too.
    if (ec != std::errc() || end != last)
        return std::nullopt;
    return number;
}

// Compares numbers rather than text, because as text "video10" would come before "video2". A path
// without a number counts as the largest unsigned value and goes last, and the stable sort keeps
// such paths in the order they came.
void sortByNumber(std::vector<std::string>& paths)
{
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return nodeNumber(a).value_or(~0u) < nodeNumber(b).value_or(~0u);
    });
}

// Unpacks the kernel's version word, one byte for each part: 0x060100 gives 6, 1 and 0, so
// "6.1.0".
std::string kernelVersion(std::uint32_t version)
{
    return std::to_string((version >> 16) & 0xFF) + "." + std::to_string((version >> 8) & 0xFF) +
           "." + std::to_string(version & 0xFF);
}

} // namespace

std::vector<std::string> v4l2NodePaths(const std::string& directory)
{
    std::vector<std::string> paths;
    std::error_code ec;
    // With the error_code, a folder that cannot be opened gives an iterator already at its end, so
    // the result is an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        const std::string path = entry.path().string();
        if (nodeNumber(path))
            paths.push_back(path);
    }
    sortByNumber(paths);
    return paths;
}

std::optional<DriverDescription> probeV4l2Node(const V4l2DeviceFactory& factory,
                                               const std::string& path)
{
    // An empty factory gives a null device, which V4l2Fd::open turns into a failure, so both cases
    // end in the same check. The node is open only during the probe: opened owns the descriptor
    // and closes it on every return below.
    const auto opened = V4l2Fd::open(factory ? factory(path) : nullptr, path);
    if (!opened)
        return std::nullopt;
    const V4l2Fd& fd = **opened;
    v4l2_capability caps{};
    if (fd.ioctl(VIDIOC_QUERYCAP, &caps) != 0)
        return std::nullopt;
    // A node's own capabilities; the others are those of the whole device (uvcvideo's metadata
    // node belongs to a device that captures video, but does not itself).
    const std::uint32_t nodeCaps =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
    // Zero also stands for a node that captures but cannot stream, as captureType asks for both.
    if (V4l2Formats::captureType(nodeCaps) == 0)
        return std::nullopt;
    DriverDescription description;
    description.name = v4l2Truncated(v4l2FixedText(caps.card, sizeof caps.card));
    description.version = v4l2Truncated(v4l2FixedText(caps.driver, sizeof caps.driver) + " " +
                                        kernelVersion(caps.version));
    return description;
}

std::vector<std::shared_ptr<CaptureDriver>>
enumerateV4l2Drivers(const V4l2DeviceFactory& factory, const std::vector<std::string>& paths,
                     const std::vector<std::shared_ptr<CaptureDriver>>& previous)
{
    // Drivers of other kinds in previous fail the cast and are left out, so the result holds V4L2
    // drivers only.
    std::vector<std::shared_ptr<V4l2Driver>> earlier;
    for (const auto& driver : previous)
        if (auto v4l2 = std::dynamic_pointer_cast<V4l2Driver>(driver))
            earlier.push_back(std::move(v4l2));
    auto findEarlier = [&](const std::string& path) {
        return std::find_if(earlier.begin(), earlier.end(),
                            [&](const auto& driver) { return driver->path() == path; });
    };

    std::vector<std::pair<std::string, std::shared_ptr<V4l2Driver>>> found;
    for (const std::string& path : paths) {
        // An iterator into earlier, which stays valid because earlier is not changed after this
        // point.
        const auto same = findEarlier(path);
        const auto description = probeV4l2Node(factory, path);
        if (!description) {
            // A probe can fail for a node that is still listed, for example while its device is
            // away. A connected driver is kept then, and one that is not connected is dropped from
            // the list.
            if (same != earlier.end() && (*same)->connected())
                found.emplace_back(path, *same);
            continue;
        }
        // The path alone does not identify a camera, since another one may have taken the same
        // number. A different name or version therefore gets a new driver, even when the earlier
        // one is connected.
        if (same != earlier.end() && (*same)->describe().name == description->name &&
            (*same)->describe().version == description->version)
            found.emplace_back(path, *same);
        else
            found.emplace_back(path, std::make_shared<V4l2Driver>(path, *description, factory));
    }
    // A connected driver whose node is gone from the folder for now keeps its place.
    for (const auto& driver : earlier)
        if (driver->connected() && std::none_of(found.begin(), found.end(), [&](const auto& entry) {
                // Compares paths, not driver objects, so a connected driver that was just replaced
                // by a new one for its path is not added back beside it.
                return entry.first == driver->path();
            }))
            found.emplace_back(driver->path(), driver);

    // Sorts again because the loop above appends at the end: with video0 and video2 found and
    // video1 kept, video1 has to move from third place to second.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return nodeNumber(a.first).value_or(~0u) < nodeNumber(b.first).value_or(~0u);
    });
    std::vector<std::shared_ptr<CaptureDriver>> drivers;
    for (auto& entry : found)
        drivers.push_back(std::move(entry.second));
    return drivers;
}

std::vector<std::shared_ptr<CaptureDriver>>
enumerateV4l2Drivers(const std::vector<std::shared_ptr<CaptureDriver>>& previous)
{
    return enumerateV4l2Drivers(V4l2LibDevice::factory(), v4l2NodePaths(), previous);
}

} // namespace avicap
