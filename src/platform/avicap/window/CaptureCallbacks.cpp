// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/window/CaptureCallbacks.h"

#include <algorithm>
#include <chrono>

namespace avicap {

// Holds the callbacks a program registers by message and calls them with the window's status,
// errors and frames. Each arrives as an LPARAM and is cast to the type its message implies; a null
// one switches that callback off. Both frame paths end in call, which copies the picture into a
// shared buffer and describes it in a video header.
bool CaptureCallbacks::set(UINT message, LPARAM lParam)
{
    switch (message) {
    case msg::SetCallbackError:
        m_error = reinterpret_cast<ErrorCallback>(lParam);
        return true;
    case msg::SetCallbackStatus:
        m_status = reinterpret_cast<StatusCallback>(lParam);
        return true;
    case msg::SetCallbackFrame:
        m_frame = reinterpret_cast<VideoCallback>(lParam);
        return true;
    case msg::SetCallbackVideoStream:
        m_videoStream = reinterpret_cast<VideoCallback>(lParam);
        return true;
    case msg::SetCallbackWaveStream:
        m_waveStream = reinterpret_cast<WaveCallback>(lParam);
        return true;
    default:
        return false;
    }
}

void CaptureCallbacks::clear()
{
    m_status = nullptr;
    m_error = nullptr;
    m_frame = nullptr;
    m_videoStream = nullptr;
    m_waveStream = nullptr;
}

void CaptureCallbacks::status(HWND window, int id, const std::string& text) const
{
    if (m_status)
        m_status(window, id, text.c_str());
}

void CaptureCallbacks::error(HWND window, int id, const std::string& text) const
{
    if (m_error)
        m_error(window, id, text.c_str());
}

void CaptureCallbacks::frame(HWND window, const Frame& frame, win::Clock::time_point connectedAt)
{
    if (m_frame)
        call(m_frame, window, frame, connectedAt);
}

void CaptureCallbacks::videoStream(HWND window, const Frame& frame,
                                   win::Clock::time_point connectedAt)
{
    if (m_videoStream)
        call(m_videoStream, window, frame, connectedAt);
}

void CaptureCallbacks::call(VideoCallback callback, HWND window, const Frame& frame,
                            win::Clock::time_point connectedAt)
{
    // A copy: the callback may write into the buffer, the frame is the driver's.
    m_data.assign(frame.data.begin(), frame.data.end());
    // The header lives only for this call, and the buffer it points to is overwritten by the next
    // frame, so a callback must copy what it wants to keep.
    VideoHeaderRecord header{};
    header.lpData = m_data.data();
    header.dwBufferLength = static_cast<DWORD>(m_data.size());
    header.dwBytesUsed = static_cast<DWORD>(m_data.size());
    // A frame without a capture time is taken as captured now.
    const auto captured =
        frame.captured == win::Clock::time_point{} ? win::Clock::now() : frame.captured;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(captured - connectedAt).count();
    // Milliseconds since connecting, never below zero: a frame captured 250 ms before connectedAt
    // gives 0, one 1500 ms after it gives 1500. Unclamped, a negative value would wrap to a huge
    // DWORD.
    header.dwTimeCaptured = static_cast<DWORD>(std::max<long long>(elapsed, 0));
    header.dwFlags = VHDR_DONE | VHDR_KEYFRAME;
    callback(window, &header);
}

} // namespace avicap
