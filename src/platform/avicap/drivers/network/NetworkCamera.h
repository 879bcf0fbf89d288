// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A camera on the network, as the settings keep it and the driver list makes a driver of it:
// an RTSP stream, an HTTP Motion JPEG stream or an HTTP snapshot URL.

#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/CaptureDriver.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace avicap {

struct NetworkCamera
{
    std::string name; // what the driver list shows
    std::string url;  // rtsp://, rtsps://, http://, https://; may carry user:password@
    // Kept beside the URL, so that the URL itself can be shown; they win over the URL's own.
    std::string user;
    std::string password;
    enum class Transport {
        Tcp,
        Udp
    } transport = Transport::Tcp;  // RTSP only; UDP falls back to TCP
    bool snapshot = false;         // http(s) URL answering one JPEG per request
    bool acceptSelfSigned = false; // rtsps/https: skip the certificate check for this camera
};

// The URL as it may be shown and logged: no password, whether in the URL or beside it.
std::string shownUrl(const NetworkCamera& camera);

// A driver for the camera. It connects, reads and decodes on a worker thread of its own.
std::shared_ptr<CaptureDriver> makeNetworkDriver(NetworkCamera camera);

// What the Driver dialog's "Test" shows.
struct NetworkCameraProbe
{
    int width = 0;
    int height = 0;
    std::string codec; // "H.264", "Motion JPEG", ...
};

// Connects once and reads the stream's size and codec; gives up after timeout or as soon as
// cancel becomes true. Blocks the calling thread: call it off the GUI thread.
Expected<NetworkCameraProbe> probeNetworkCamera(const NetworkCamera& camera,
                                                std::chrono::milliseconds timeout,
                                                const std::atomic<bool>& cancel);

} // namespace avicap
