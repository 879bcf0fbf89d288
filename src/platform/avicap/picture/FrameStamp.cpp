// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/picture/FrameStamp.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace avicap {

std::string FrameStamp::text(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

void FrameStamp::render(const std::string& text, int pictureHeight)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    // Below 64 lines a box is painted on this thread; Qt spreads larger fills over a pool.
    font.setPixelSize(std::clamp(pictureHeight / 24, 8, 48));
    const QString label = QString::fromStdString(text);
    const QFontMetrics metrics(font);
    const int padding = std::max(2, font.pixelSize() / 4);
    m_boxWidth = metrics.horizontalAdvance(label) + 2 * padding;
    m_boxHeight = metrics.height() + 2 * padding;
    m_box.assign(static_cast<std::size_t>(m_boxWidth) * m_boxHeight * 3, 0);

    QImage image(m_box.data(), m_boxWidth, m_boxHeight, m_boxWidth * 3, QImage::Format_BGR888);
    image.fill(QColor(24, 24, 24));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, m_boxWidth, m_boxHeight), Qt::AlignCenter, label);
    painter.end();

    m_text = text;
    m_pictureHeight = pictureHeight;
}

void FrameStamp::update(int pictureHeight, std::chrono::system_clock::time_point time)
{
    // The text changes once a second: only then is it formatted and the box drawn anew.
    const auto second = std::chrono::floor<std::chrono::seconds>(time);
    if (second != m_second || pictureHeight != m_pictureHeight) {
        const std::string now = text(time);
        if (now != m_text || pictureHeight != m_pictureHeight)
            render(now, pictureHeight);
        m_second = second;
    }
}

FrameStamp::Rows FrameStamp::rows(int width, int height, std::chrono::system_clock::time_point time)
{
    update(height, time);
    const int margin = std::max(1, height / 60);
    const int columns = std::min(m_boxWidth, width - margin);
    const int count = std::min(m_boxHeight, height - margin);
    if (columns <= 0 || count <= 0)
        return {};
    return {height - margin - count, count};
}

void FrameStamp::drawRows(std::uint8_t* band, int width, int height, int stride,
                          std::chrono::system_clock::time_point time)
{
    const Rows covered = rows(width, height, time);
    const int margin = std::max(1, height / 60);
    const int columns = std::min(m_boxWidth, width - margin);
    for (int y = 0; y < covered.count; ++y)
        std::memcpy(band + static_cast<std::size_t>(y) * stride + margin * 3,
                    m_box.data() + static_cast<std::size_t>(y) * m_boxWidth * 3,
                    static_cast<std::size_t>(columns) * 3);
}

void FrameStamp::draw(std::uint8_t* bgr, int width, int height, int stride,
                      std::chrono::system_clock::time_point time)
{
    const Rows covered = rows(width, height, time);
    if (covered.count > 0)
        drawRows(bgr + static_cast<std::size_t>(covered.first) * stride, width, height, stride,
                 time);
}

} // namespace avicap
