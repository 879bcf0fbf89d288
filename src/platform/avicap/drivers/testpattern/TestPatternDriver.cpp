// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/drivers/testpattern/TestPatternDriver.h"

#include "platform/avicap/base/AviStreamFormat.h"
#include "platform/avicap/picture/FrameStamp.h"
#include "platform/win/Clock.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace avicap {

namespace {

constexpr std::uint32_t Bgr24 = makeFourcc('B', 'G', 'R', '3'); // V4L2_PIX_FMT_BGR24

VideoFormat bgrFormat(int width, int height)
{
    VideoFormat format;
    format.fourcc = Bgr24;
    format.width = width;
    format.height = height;
    format.description = "BGR 24-bit";
    format.frameRates = {double(TestPatternDriver::FramesPerSecond)};
    return format;
}

// White, yellow, cyan, green, magenta, red, blue, black, as BGR.
constexpr std::array<std::array<std::uint8_t, 3>, 8> Bars{{{255, 255, 255},
                                                           {0, 255, 255},
                                                           {255, 255, 0},
                                                           {0, 255, 0},
                                                           {255, 0, 255},
                                                           {0, 0, 255},
                                                           {255, 0, 0},
                                                           {0, 0, 0}}};

constexpr char GlyphSet[] = "0123456789: ";

} // namespace

TestPatternDriver::TestPatternDriver() : m_format(bgrFormat(320, 240)) {}

TestPatternDriver::~TestPatternDriver() = default;

DriverDescription TestPatternDriver::describe() const
{
    return {"Test Pattern", "1.0", true};
}

Result TestPatternDriver::connect()
{
    if (!m_connected) {
        m_connected = true;
        m_connectedAt = win::Clock::elapsedNow();
        m_newest.reset();
    }
    return Result::success();
}

void TestPatternDriver::disconnect()
{
    m_connected = false;
    m_newest.reset();
    m_spare.reset();
}

DriverCaps TestPatternDriver::capabilities() const
{
    DriverCaps caps;
    caps.hasOverlay = false;
    caps.hasFormatDialog = true;
    caps.hasSourceDialog = true;
    return caps;
}

std::vector<VideoFormat> TestPatternDriver::formats() const
{
    return {bgrFormat(160, 120), bgrFormat(320, 240), bgrFormat(640, 480), bgrFormat(1280, 720),
            bgrFormat(1920, 1080)};
}

Result TestPatternDriver::setFormat(const VideoFormat& format)
{
    const auto all = formats();
    const auto found = std::find(all.begin(), all.end(), format);
    if (found == all.end())
        return Result::failure("The test pattern has no format " + std::to_string(format.width) +
                               "x" + std::to_string(format.height) + " of that pixel format");
    m_format = *found;
    m_newest.reset();
    return Result::success();
}

std::vector<VideoInput> TestPatternDriver::inputs() const
{
    return {VideoInput{0, "Colour bars"}};
}

Expected<std::shared_ptr<const Frame>> TestPatternDriver::newestFrame()
{
    if (!m_connected)
        return Result::failure("The test pattern is not connected");
    const auto elapsed = win::Clock::elapsedNow() - m_connectedAt;
    const auto sequence = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() * FramesPerSecond /
        1000);
    // The picture shows the clock's time; a clock that moved on (set by hand, or simulated)
    // makes a new one even within the same frame slot.
    const auto now = win::Clock::now();
    if (m_newest && m_newest->sequence == sequence && now >= m_newest->captured &&
        now - m_newest->captured < std::chrono::milliseconds(1000 / FramesPerSecond))
        return m_newest;
    // The spare frame is drawn over when only this driver holds it: its pixels need no clearing.
    std::shared_ptr<Frame> frame =
        m_spare && m_spare.use_count() == 1 ? std::move(m_spare) : std::make_shared<Frame>();
    m_spare = std::const_pointer_cast<Frame>(std::move(m_newest));
    // A reused frame of this size shows the picture of its sequence: only what changed is drawn.
    const bool drawn = frame->width == m_format.width && frame->height == m_format.height &&
                       frame->pixelFormat == AV_PIX_FMT_BGR24 &&
                       frame->data.size() == static_cast<std::size_t>(m_format.width) * 3 *
                                                 static_cast<std::size_t>(m_format.height);
    const Drawn shown{frame->sequence, frame->captured};
    frame->width = m_format.width;
    frame->height = m_format.height;
    frame->pixelFormat = AV_PIX_FMT_BGR24;
    frame->sequence = sequence;
    frame->captured = now;
    render(*frame, drawn ? &shown : nullptr);
    m_newest = std::move(frame);
    return m_newest;
}

void TestPatternDriver::renderGlyphs(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    const QString set = QString::fromLatin1(GlyphSet);
    m_glyphAdvance = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    m_glyphHeight = metrics.height();
    m_glyphStride = static_cast<std::size_t>(m_glyphAdvance) * set.size() * 3;
    m_glyphs.assign(m_glyphStride * m_glyphHeight, 0);
    QImage strip(m_glyphs.data(), m_glyphAdvance * static_cast<int>(set.size()), m_glyphHeight,
                 static_cast<qsizetype>(m_glyphStride), QImage::Format_BGR888);
    QPainter painter(&strip);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (int i = 0; i < set.size(); ++i)
        painter.drawText(QRect(i * m_glyphAdvance, 0, m_glyphAdvance, m_glyphHeight),
                         Qt::AlignCenter, set.mid(i, 1));
    painter.end();
    m_glyphSize = pixelSize;
}

void TestPatternDriver::barsRow(std::uint64_t sequence, int width, std::vector<std::uint8_t>& row)
{
    // The bars move a little to the left with every frame, so a still picture shows at a glance:
    // a frame's row is the still row turned by its shift.
    const std::size_t bytes = static_cast<std::size_t>(width) * 3;
    if (m_stillRow.size() != bytes) {
        m_stillRow.resize(bytes);
        for (int x = 0; x < width; ++x)
            std::memcpy(&m_stillRow[static_cast<std::size_t>(x) * 3],
                        Bars[static_cast<std::size_t>(x) * 8 / width].data(), 3);
    }
    row.resize(bytes);
    const std::size_t shift =
        static_cast<std::size_t>((sequence * std::max(1, width / 160)) % width) * 3;
    std::memcpy(row.data(), m_stillRow.data() + shift, bytes - shift);
    std::memcpy(row.data() + (bytes - shift), m_stillRow.data(), shift);
}

std::string TestPatternDriver::textOf(std::uint64_t sequence,
                                      std::chrono::system_clock::time_point captured) const
{
    char number[24];
    std::snprintf(number, sizeof number, "%06llu  ",
                  static_cast<unsigned long long>(sequence % 1000000));
    return number + FrameStamp::text(captured).substr(11);
}

void TestPatternDriver::render(Frame& frame, const Drawn* drawn)
{
    const int width = frame.width;
    const int height = frame.height;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    if (frame.data.size() != stride * height)
        frame.data.resize(stride * height);

    // The frame number and the time go into a black box, put together from the characters drawn
    // once: laying the text out for every frame would cost more than the rest of the frame.
    const int pixelSize = std::clamp(height / 12, 8, 56);
    if (pixelSize != m_glyphSize)
        renderGlyphs(pixelSize);
    const int boxWidth = std::min(width, pixelSize * 11);
    const int boxHeight = std::min(height, pixelSize * 3 / 2);
    const int left = (width - boxWidth) / 2;
    const int top = height / 3;
    const int rows = std::min(boxHeight, height - top);
    const std::size_t boxBegin = static_cast<std::size_t>(left) * 3;
    const std::size_t boxEnd = boxBegin + static_cast<std::size_t>(boxWidth) * 3;
    const std::string text = textOf(frame.sequence, frame.captured);
    const std::string before = drawn != nullptr ? textOf(drawn->sequence, drawn->captured) : "";

    // Every row shows the same bars. A frame that shows them already differs only at their
    // edges, which moved: copying just those keeps a large frame from being written whole. The
    // box such a frame shows stays where it is, and only the characters that changed are copied.
    barsRow(frame.sequence, width, m_row);
    m_spans.clear();
    std::size_t changed = stride;
    if (drawn != nullptr) {
        barsRow(drawn->sequence, width, m_drawnRow);
        changed = 0;
        for (std::size_t i = 0; i < stride; ++i) {
            if (m_row[i] == m_drawnRow[i])
                continue;
            // Differences close together are copied as one.
            if (!m_spans.empty() && i - m_spans.back().second <= 32) {
                changed += i + 1 - m_spans.back().second;
                m_spans.back().second = i + 1;
            } else {
                m_spans.emplace_back(i, i + 1);
                ++changed;
            }
        }
    }
    const bool wholeRows = changed > stride / 2;
    const bool boxDrawn = !wholeRows && before.size() == text.size();
    if (wholeRows) {
        for (int y = 0; y < height; ++y)
            std::memcpy(&frame.data[y * stride], m_row.data(), stride);
    } else {
        // Span by span down the rows: one stride at a time, which the caches see coming.
        for (const auto& [begin, end] : m_spans) {
            for (int y = 0; y < height; ++y) {
                const bool inBox = boxDrawn && y >= top && y < top + rows;
                if (!inBox || end <= boxBegin || begin >= boxEnd) {
                    std::memcpy(&frame.data[y * stride + begin], &m_row[begin], end - begin);
                    continue;
                }
                if (begin < boxBegin)
                    std::memcpy(&frame.data[y * stride + begin], &m_row[begin], boxBegin - begin);
                if (end > boxEnd)
                    std::memcpy(&frame.data[y * stride + boxEnd], &m_row[boxEnd], end - boxEnd);
            }
        }
    }

    if (!boxDrawn)
        for (int y = 0; y < rows; ++y)
            std::memset(&frame.data[(top + y) * stride + boxBegin], 0, boxEnd - boxBegin);
    const int textWidth = m_glyphAdvance * static_cast<int>(text.size());
    const int textLeft = std::max(0, (boxWidth - textWidth) / 2);
    const int textTop = std::max(0, (boxHeight - m_glyphHeight) / 2);
    const int glyphRows = std::min(m_glyphHeight, rows - textTop);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int x = textLeft + static_cast<int>(i) * m_glyphAdvance;
        const int columns = std::min(m_glyphAdvance, boxWidth - x);
        if (columns <= 0)
            break;
        if (boxDrawn && before[i] == text[i])
            continue;
        const char* found = std::strchr(GlyphSet, text[i]);
        const int cell = found != nullptr && *found != '\0' ? static_cast<int>(found - GlyphSet)
                                                            : static_cast<int>(sizeof GlyphSet) - 2;
        for (int y = 0; y < glyphRows; ++y)
            std::memcpy(
                &frame.data[(top + textTop + y) * stride + static_cast<std::size_t>(left + x) * 3],
                m_glyphs.data() + y * m_glyphStride +
                    static_cast<std::size_t>(cell) * m_glyphAdvance * 3,
                static_cast<std::size_t>(columns) * 3);
    }
}

} // namespace avicap
