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

private:
    TVideoCap& m_picture;
    std::string m_cause;
    std::uint64_t m_lost = 0; // frame requests that did not reach the file since the failure
};
