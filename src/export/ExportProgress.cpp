// SPDX-License-Identifier: GPL-2.0-or-later
#include "export/ExportProgress.h"

#include <algorithm>
#include <cstdio>

// Counts finished frames and, on a terminal, redraws one status line on stderr, with the speed
// averaged since construction and the time left worked out from that speed.
ExportProgress::ExportProgress(std::size_t total, bool terminal)
    : m_total(total), m_terminal(terminal), m_started(std::chrono::steady_clock::now()),
      m_lastShown(m_started)
{
}

ExportProgress::~ExportProgress()
{
    // Before the first finished frame no line was begun, so none is ended. Otherwise the line is
    // drawn once more, since the last frames may have fallen within the 250 ms pause.
    if (m_terminal && m_done > 0) {
        show(true);
        std::fputc('\n', stderr);
    }
}

void ExportProgress::frameDone()
{
    ++m_done;
    if (!m_terminal)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastShown >= std::chrono::milliseconds(250)) {
        m_lastShown = now;
        show(false);
    }
}

void ExportProgress::show(bool last)
{
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    const double speed = seconds > 0 ? static_cast<double>(m_done) / seconds : 0;
    // min keeps the unsigned subtraction from wrapping should more frames be done than announced.
    const double left =
        speed > 0 ? static_cast<double>(m_total - std::min(m_done, m_total)) / speed : 0;
    const int percent =
        m_total > 0
            ? static_cast<int>(100.0 * static_cast<double>(m_done) / static_cast<double>(m_total))
            : 100;
    const auto leftSeconds = static_cast<long>(left + 0.5);
    std::fprintf(stderr, "\r%3d %%  %zu of %zu frames  %.0f frames/s  %ld:%02ld left%s", percent,
                 m_done, m_total, speed, leftSeconds / 60, leftSeconds % 60, last ? "" : "  ");
    std::fflush(stderr);
}
