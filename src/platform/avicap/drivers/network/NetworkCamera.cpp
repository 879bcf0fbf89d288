// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/network/NetworkCamera.h"

#include "platform/avicap/drivers/network/NetworkDriver.h"
#include "platform/avicap/drivers/network/NetworkInterrupt.h"
#include "platform/avicap/drivers/network/NetworkOpen.h"
#include "platform/avicap/drivers/network/NetworkUrl.h"
#include "platform/avicap/drivers/network/SnapshotFetch.h"
#include "platform/avicap/picture/LibavLog.h"
#include "platform/avicap/picture/SecretText.h"

namespace avicap {

// Gives a network camera its showable URL, its driver and a one-off test. The test parses the URL,
// arms one interrupt with the deadline and the caller's cancel flag, then either fetches a single
// snapshot or opens the stream and reads up to its first picture. A cancel is looked for after
// each blocking step and before that step's error, so that it is reported as a cancel.
std::string shownUrl(const NetworkCamera& camera)
{
    const auto url = NetworkUrl::parse(camera.url, camera.user, camera.password);
    if (url)
        return url->shown();
    // Not a URL of ours: whatever stands before an '@' of its first part may be a password.
    std::string shown = camera.url;
    const std::size_t at = shown.rfind('@', shown.find('/'));
    if (at != std::string::npos)
        shown.erase(0, at + 1);
    return withoutSecrets(shown, {camera.password});
}

std::shared_ptr<CaptureDriver> makeNetworkDriver(NetworkCamera camera)
{
    return std::make_shared<NetworkDriver>(std::move(camera));
}

Expected<NetworkCameraProbe> probeNetworkCamera(const NetworkCamera& camera,
                                                std::chrono::milliseconds timeout,
                                                const std::atomic<bool>& cancel)
{
    const auto url = NetworkUrl::parse(camera.url, camera.user, camera.password);
    if (!url)
        return url.result();
    routeLibavLog();
    hideInLibavLog(url->password());
    NetworkInterrupt interrupt(&cancel);
    // Whole seconds are cut, not rounded: 1500 ms reads "1 s", and 400 ms, which would give 0,
    // reads "400 ms".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    interrupt.arm(std::chrono::steady_clock::now() + timeout,
                  "no answer from " + url->hostPort() + " within " +
                      (seconds > 0 ? std::to_string(seconds) + " s"
                                   : std::to_string(timeout.count()) + " ms"));
    const auto cancelled = [&] { return Result::failure("The test of the camera was cancelled"); };
    if (camera.snapshot) {
        TurboJpeg turbo;
        const AvDictionaryPtr options = networkOptions(camera, *url, true);
        const auto snapshot = fetchSnapshot(*url, options.get(), interrupt.callback(), turbo);
        if (interrupt.stopped())
            return cancelled();
        if (!snapshot)
            return Result::failure(interruptedOr(interrupt, snapshot.error()));
        return NetworkCameraProbe{snapshot->size.width, snapshot->size.height, "Motion JPEG"};
    }
    const bool tcp = camera.transport == NetworkCamera::Transport::Tcp;
    auto opened = openNetworkStream(camera, *url, tcp, interrupt);
    // A failed UDP attempt is followed by one over TCP, unless the test was stopped. The deadline
    // is not armed again here, so the second attempt gets what the first left of it.
    if (!opened && !tcp && !interrupt.stopped())
        opened = openNetworkStream(camera, *url, true, interrupt);
    if (interrupt.stopped())
        return cancelled();
    if (!opened)
        return opened.result();
    NetworkStream& stream = **opened;
    // The size of the first picture, which is what will be recorded.
    for (;;) {
        // A read may succeed without completing a picture (Got::Nothing), and the size is not
        // taken until one has come. The loop ends with a picture, a cancel or a failed read.
        const auto got = stream.read();
        if (interrupt.stopped())
            return cancelled();
        if (!got)
            return Result::failure(interruptedOr(interrupt, got.error()));
        if (*got != NetworkStream::Got::Nothing)
            return NetworkCameraProbe{stream.width(), stream.height(), stream.codecName()};
    }
}

} // namespace avicap
