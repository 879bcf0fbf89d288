// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a run tells about its frames: the capture service's last reason, the disk reserve after
// every frame request, and the banner and the log through the recording monitor.

#include "platform/vcl/TStringList.h"
#include "station/DiskReserve.h"
#include "station/RecordingMonitor.h"

#include <functional>
#include <string>
#include <utility>

class TVideoCap;

class RunReport
{
public:
    explicit RunReport(TVideoCap& picture);

    // The capture control's OnError and its status callback.
    void CaptureError(int id, const std::string& text);
    void CaptureStatus(int id, const std::string& text);
    // Before a request to the capture service, so that its reason is this request's.
    void ClearCaptureError();
    // The service's reason as it gave it, or "".
    const std::string& CaptureErrorText() const { return m_error; }
    // The service's reason, or that it gave none.
    std::string CaptureFailure() const;

    // A new run: the reserve measures the largest file afresh.
    void RunStarted() { m_reserve.StartRun(); }
    // What the state for lapsecam status reads.
    const RecordingMonitor& Monitor() const { return m_monitor; }

    // What the reserve deletes last: files still being shipped.
    void SetShipping(std::function<bool(const std::string& path)> shipping)
    {
        m_reserve.SetShipping(std::move(shipping));
    }
    // The run is over: the banner's line goes.
    void RunEnded() { m_monitor.RunEnded(); }

    // A frame of the run did not reach file, for cause.
    void Failed(const std::string& file, const std::string& cause);
    // No capture window: the banner says which camera is missing, and why it could not be
    // opened when it is installed but refused (another program records it, say).
    void NoCamera(const std::string& file);
    // Why the camera could not be opened at the last try; "" once it opened or is not installed.
    void SetCameraRefusal(std::string reason) { m_cameraRefusal = std::move(reason); }
    // After a frame request (or Start's open): keeps room on the disk, then shows and logs
    // whether the frame reached file.
    void FrameRequestDone(vcl::TStringList& rotation, const std::string& file, bool written);

private:
    // The banner's line for an old recording being converted.
    static constexpr const char* ConversionBanner = "conversion";

    TVideoCap& m_picture;
    RecordingMonitor m_monitor;
    DiskReserve m_reserve;
    std::string m_error;       // the capture service's last error text
    bool m_outOfSpace = false; // and it said the disk or the quota is full
    std::string m_cameraRefusal;
};
