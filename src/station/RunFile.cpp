// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/RunFile.h"

#include "capture/Videocap.h"
#include "platform/win/FilePath.h"
#include "platform/win/FileSystem.h"
#include "station/Profile.h"
#include "station/RunFolderClaim.h"
#include "station/RunReport.h"

#include <QScopeGuard>
#include <QTimer>

#include <utility>

RunFile::RunFile(TVideoCap& capture, RunFolderClaim& claim, RunReport& report, QObject* context,
                 std::function<bool()> recording)
    : m_capture(capture), m_claim(claim), m_report(report), m_context(context),
      m_recording(std::move(recording))
{
}

void RunFile::Begin(const std::string& folder)
{
    m_folder = folder;
    m_report.ClearCaptureError();
    m_open = m_capture.BeginFrameCapture();
}

bool RunFile::End()
{
    const bool wasOpen = std::exchange(m_open, false);
    // With no capture window there is no recording to close: the run still ends, or the user
    // could never leave it and the roll-over would never reach its Start.
    if (!m_capture.DriverOpen())
        return false;
    const bool completed = m_capture.EndFrameCapture();
    return wasOpen && completed;
}

std::optional<bool> RunFile::CaptureFrame(const std::string& file)
{
    m_report.ClearCaptureError();
    const bool wasOpen = m_open;
    if (!Open(file))
        return std::nullopt;
    m_requesting = true;
    const auto requested = qScopeGuard([this] { m_requesting = false; });
    bool written = m_open && m_capture.CaptureFrame();
    // The frame found the file lost: its path is opened again at once, for this frame.
    if (!written && wasOpen && !m_open) {
        if (!Open(file))
            return std::nullopt;
        written = m_open && m_capture.CaptureFrame();
    }
    return written;
}

bool RunFile::Open(const std::string& file)
{
    if (m_open)
        return true;
    // The file Start named is tried at every tick, so that recording begins as soon as its
    // folder is there (made again when it went) or there is room, with no click.
    if (!m_folder.empty() && !DirectoryExists(m_folder))
        MakeRecordingFolder(m_folder);
    if (const std::optional<std::string> held = m_claim.ClaimLate(win::folderOf(file))) {
        m_report.Failed(file, *held);
        return false;
    }
    m_open = m_capture.BeginFrameCapture();
    return true;
}

void RunFile::Lost()
{
    if (!m_open)
        return;
    m_open = false;
    // Within a frame request the path is opened again for that frame, which decides. Found
    // between two frames (by the once-a-second look), the frames since went into the lost file:
    // that is shown until a frame is written again, and the path opened again now, not at the
    // next tick, which may be a minute away.
    if (m_requesting)
        return;
    m_report.Failed(m_capture.VideoFileName(), m_report.CaptureFailure());
    QTimer::singleShot(0, m_context, [this] { ReopenLost(); });
}

void RunFile::ReopenLost()
{
    // Only while the run records and nothing has opened the file meanwhile.
    if (!m_recording() || m_open || !m_capture.DriverOpen())
        return;
    const std::string file = m_capture.VideoFileName();
    m_report.ClearCaptureError();
    if (Open(file) && !m_open)
        m_report.Failed(file, m_report.CaptureFailure());
}
