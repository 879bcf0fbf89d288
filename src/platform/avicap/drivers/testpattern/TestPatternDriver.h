// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The built-in driver that is always there: moving colour bars with the frame number and the
// time drawn in, so the program records something on any machine. A frame is made when it is
// asked for, a new one for each thirtieth of a second; none is announced, so nothing wakes the
// program while nobody asks.

#include "platform/avicap/drivers/CaptureDriver.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace avicap {

class TestPatternDriver : public CaptureDriver
{
public:
    static constexpr int FramesPerSecond = 30;

    TestPatternDriver();
    ~TestPatternDriver() override;

    DriverDescription describe() const override;
    Result connect() override;
    void disconnect() override;
    bool connected() const override { return m_connected; }
    DriverCaps capabilities() const override;
    std::vector<VideoFormat> formats() const override;
    VideoFormat format() const override { return m_format; }
    Result setFormat(const VideoFormat& format) override;
    std::vector<VideoInput> inputs() const override;
    Expected<std::shared_ptr<const Frame>> newestFrame() override;

    // Draws the whole picture of frame's size, sequence and time into it, as newestFrame does
    // (which draws only what changed when it reuses a frame).
    void draw(Frame& frame) { render(frame, nullptr); }

private:
    // What a reused frame shows already, at its size.
    struct Drawn
    {
        std::uint64_t sequence = 0;
        std::chrono::system_clock::time_point captured{};
    };
    // drawn: null when frame shows nothing yet.
    void render(Frame& frame, const Drawn* drawn);
    std::string textOf(std::uint64_t sequence,
                       std::chrono::system_clock::time_point captured) const;
    void barsRow(std::uint64_t sequence, int width, std::vector<std::uint8_t>& row);
    void renderGlyphs(int pixelSize);

    VideoFormat m_format;
    bool m_connected = false;
    std::chrono::steady_clock::time_point m_connectedAt{};
    std::shared_ptr<const Frame> m_newest;
    // The frame before the newest: drawn over for the next one once nobody else holds it.
    std::shared_ptr<Frame> m_spare;
    // The characters of the text, drawn once per size: a frame's text is copied together.
    std::vector<std::uint8_t> m_glyphs; // BGR24 rows, one cell per character
    int m_glyphSize = 0;
    int m_glyphAdvance = 0;
    int m_glyphHeight = 0;
    std::size_t m_glyphStride = 0;
    std::vector<std::uint8_t> m_stillRow; // a row of the bars not moved
    std::vector<std::uint8_t> m_row;      // a row of the bars, as the new frame shows them
    std::vector<std::uint8_t> m_drawnRow; // and as the reused frame shows them
    std::vector<std::pair<std::size_t, std::size_t>> m_spans; // the bytes of a row that differ
};

} // namespace avicap
