// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/RunReport.h"

#include "capture/Videocap.h"
#include "station/mainwnd.h"

// Gathers what the capture service says about a request and decides afterwards what the banner and
// the log tell. The order matters: the last error is cleared, the request is made, CaptureError
// may fill it in, and FrameRequestDone then reads it.
RunReport::RunReport(TVideoCap& picture) : m_picture(picture), m_monitor(picture) {}

void RunReport::CaptureError(int id, const std::string& text)
{
    m_error = text;
    m_outOfSpace = id == IDS_CAP_NODISKSPACE;
}

void RunReport::CaptureStatus(int id, const std::string& text)
{
    // A file of another format converted at Start shows its progress over the picture.
    if (id == IDS_CAP_CONVERTING)
        m_picture.SetBannerText(ConversionBanner, text);
    else if (id == IDS_CAP_CONVERTED || id == IDS_CAP_FILE_CLOSED)
        m_picture.SetBannerText(ConversionBanner, "");
}

void RunReport::ClearCaptureError()
{
    m_error.clear();
    m_outOfSpace = false;
}

std::string RunReport::CaptureFailure() const
{
    return m_error.empty() ? "the capture service gave no reason" : m_error;
}

void RunReport::Failed(const std::string& file, const std::string& cause)
{
    m_monitor.Failed(file, cause);
}

void RunReport::NoCamera(const std::string& file)
{
    // The monitor logs a cause only when its text differs from the last, so a changed refusal is
    // logged anew.
    m_monitor.Failed(file, "no camera is open (capture driver " + std::to_string(DefaultDevice) +
                               ", " + DefaultDeviceOrigin() + ")" +
                               (m_cameraRefusal.empty() ? std::string() : ": " + m_cameraRefusal));
}

void RunReport::FrameRequestDone(vcl::TStringList& rotation, const std::string& file, bool written)
{
    // An error reported during a request that still wrote its frame does not count as a full disk.
    const bool outOfSpace = !written && m_outOfSpace;
    // Runs after every request, written or not, and before the monitor is told, because its
    // outcome decides whether a full disk is a failure. After a deletion the monitor hears nothing
    // and keeps its state.
    const DiskReserve::TOutcome room = m_reserve.Keep(rotation, file, outOfSpace);
    if (written) {
        m_monitor.Written(file);
        return;
    }
    if (!outOfSpace) {
        m_monitor.Failed(file, CaptureFailure());
        return;
    }
    // While something of ours can go, the next frame finds room: only then is the disk full.
    if (room != DiskReserve::TOutcome::Deleted)
        m_monitor.Failed(file, "the disk is full and none of this program's recordings is left "
                               "to delete (" +
                                   CaptureFailure() + ")");
}
