// SPDX-License-Identifier: GPL-2.0-or-later
#include "station/RecordingMonitor.h"

#include "capture/Videocap.h"
#include "platform/win/services/EventLog.h"
#include "station/StationState.h"

#include <cctype>

namespace {

// "Cannot open x" reads "Not recording: cannot open x"; a name or an acronym keeps its case.
std::string BannerText(const std::string& cause)
{
    // Only a capital followed by a small letter is lowered: "Disk full" becomes "disk full", while
    // "I/O error" stays as it is. The size check keeps text[1] in range, and the casts keep the
    // character tests defined for bytes above 127.
    std::string text = cause;
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return "Not recording: " + text;
}

} // namespace

void RecordingMonitor::Failed(const std::string& file, const std::string& cause)
{
    // Counted before the early return, so that repeats of one cause still add to the total Written
    // logs.
    ++m_lost;
    if (cause == m_cause)
        return;
    m_cause = cause;
    m_lastFailure = cause;
    m_lastFailureWallMs = WallClockMs();
    qCCritical(lcRecording, "Not recording into %s: %s", file.c_str(), cause.c_str());
    m_picture.SetBannerText(BannerSource, BannerText(cause));
}

void RecordingMonitor::Written(const std::string& file)
{
    m_lastWrittenBootMs = BootClockMs();
    m_lastWrittenWallMs = WallClockMs();
    if (m_cause.empty())
        return;
    qCInfo(lcRecording, "Recording into %s again; %llu frame requests did not reach a file",
           file.c_str(), static_cast<unsigned long long>(m_lost));
    // With no cause left, the next failure is logged and shown afresh even when its reason is the
    // same. m_lastFailure stays for the status.
    m_cause.clear();
    m_lost = 0;
    m_picture.SetBannerText(BannerSource, {});
}

void RecordingMonitor::RunEnded()
{
    if (!m_cause.empty())
        qCInfo(lcRecording, "The run ended while not recording (%s)", m_cause.c_str());
    m_cause.clear();
    m_lost = 0;
    m_picture.SetBannerText(BannerSource, {});
}
