// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's callbacks on one capture window, as its messages set them: told the window's
// status and errors, and handed frames as the platform's video headers.

#include "platform/avicap/base/Frame.h"
#include "platform/avicap/window/CaptureProtocol.h"
#include "platform/win/Clock.h"

#include <string>
#include <vector>

namespace avicap {

class CaptureCallbacks
{
public:
    // Takes lParam as the callback a SetCallback... message names; false for any other message.
    bool set(UINT message, LPARAM lParam);
    void clear();

    void status(HWND window, int id, const std::string& text) const;
    void error(HWND window, int id, const std::string& text) const;

    bool wantsFrames() const { return m_frame != nullptr; }
    // Hands frame to the frame (preview) or video-stream (recording) callback, where one is set;
    // its time is counted from connectedAt.
    void frame(HWND window, const Frame& frame, win::Clock::time_point connectedAt);
    void videoStream(HWND window, const Frame& frame, win::Clock::time_point connectedAt);

private:
    void call(VideoCallback callback, HWND window, const Frame& frame,
              win::Clock::time_point connectedAt);

    StatusCallback m_status = nullptr;
    ErrorCallback m_error = nullptr;
    VideoCallback m_frame = nullptr;
    VideoCallback m_videoStream = nullptr;
    WaveCallback m_waveStream = nullptr; // kept as set: no sound is captured
    std::vector<BYTE> m_data;            // what the last header pointed to
};

} // namespace avicap
