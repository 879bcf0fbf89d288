// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Whether the frames of a run reach its file. A failure is shown over the picture and logged from
// the first frame it keeps from the file until a frame is written again; a change of cause is
// logged once, never once per frame.

#include <cstdint>
#include <string>

class TVideoCap;

class RecordingMonitor
{
public:
    // The banner's line for this monitor on the capture control.
    static constexpr const char* BannerSource = "recording";

    explicit RecordingMonitor(TVideoCap& picture) : m_picture(picture) {}

    // A frame of the run did not reach file, for cause.
    void Failed(const std::string& file, const std::string& cause);
    // A frame reached file.
    void Written(const std::string& file);
    // The run is over: nothing is shown any longer.
    void RunEnded();

    bool Failing() const { return !m_cause.empty(); }
    const std::string& Cause() const { return m_cause; }
    // The last frame written and the last failure, for the state of lapsecam status: boot and
    // wall clock milliseconds, 0 for none since the program started.
    std::int64_t LastWrittenBootMs() const { return m_lastWrittenBootMs; }
    std::int64_t LastWrittenWallMs() const { return m_lastWrittenWallMs; }
    const std::string& LastFailure() const { return m_lastFailure; }
    std::int64_t LastFailureWallMs() const { return m_lastFailureWallMs; }

private:
    TVideoCap& m_picture;
    std::string m_cause;
    std::uint64_t m_lost = 0; // frame requests that did not reach the file since the failure
    std::int64_t m_lastWrittenBootMs = 0;
    std::int64_t m_lastWrittenWallMs = 0;
    std::string m_lastFailure;
    std::int64_t m_lastFailureWallMs = 0;
};
