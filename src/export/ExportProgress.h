// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The progress of an export on a terminal: one line on stderr, rewritten in place at most a few
// times a second: percent, frames, speed and time left. Nothing when stderr is no terminal.

#include <chrono>
#include <cstddef>

class ExportProgress
{
public:
    ExportProgress(std::size_t total, bool terminal);
    ~ExportProgress(); // ends the line

    void frameDone();

private:
    void show(bool last);

    std::size_t m_total = 0;
    std::size_t m_done = 0;
    bool m_terminal = false;
    std::chrono::steady_clock::time_point m_started, m_lastShown;
};
