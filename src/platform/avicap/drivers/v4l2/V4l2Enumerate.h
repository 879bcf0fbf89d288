// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Finds the V4L2 cameras: every node that captures video, in device-number order.

#include "platform/avicap/drivers/CaptureDriver.h"
#include "platform/avicap/drivers/v4l2/V4l2Device.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace avicap {

// The video nodes of a folder ("/dev/video0", "/dev/video2", "/dev/video10"), in number order.
std::vector<std::string> v4l2NodePaths(const std::string& directory = "/dev");

// What a node is, when it is a video capture node with streaming: name = card, version =
// driver name and kernel-style version ("uvcvideo 6.1.0"), each at most 79 bytes. Metadata
// nodes, output-only nodes and nodes that cannot be opened give nothing.
std::optional<DriverDescription> probeV4l2Node(const V4l2DeviceFactory& factory,
                                               const std::string& path);

// One driver per capture node of paths, in number order. A driver of previous whose node is
// still there with the same description is kept (so a connected driver survives a rescan), and
// so is a connected one whose node is away for the moment (it is reopening its device).
std::vector<std::shared_ptr<CaptureDriver>>
enumerateV4l2Drivers(const V4l2DeviceFactory& factory, const std::vector<std::string>& paths,
                     const std::vector<std::shared_ptr<CaptureDriver>>& previous = {});

// The real cameras of /dev through libv4l2.
std::vector<std::shared_ptr<CaptureDriver>>
enumerateV4l2Drivers(const std::vector<std::shared_ptr<CaptureDriver>>& previous = {});

} // namespace avicap
