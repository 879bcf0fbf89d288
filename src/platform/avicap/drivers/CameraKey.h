// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The name under which the programs of one machine claim a camera: one key for one camera,
// whatever name it is reached by, so that two programs that name one camera differently still
// meet. Empty for what can be shared (the test pattern).

#include <string>

namespace avicap {

// A V4L2 node: "v4l2:MAJOR:MINOR" of the character device (a link in /dev/v4l/by-id/ and
// /dev/video0 are one camera), or "v4l2:" and the path while the node is not there.
std::string cameraKeyForDevice(const std::string& path);
// A camera on the network: "url:" and the URL without its user and password, the scheme and the
// host in lower case, the default port left out, so that a change of password is the same camera.
std::string cameraKeyForUrl(const std::string& url);

} // namespace avicap
