// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/picture/FrameStamp.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace avicap {

// Draws a box with the local time onto BGR24 pictures or YUV planes. Each call first goes through
// update, which renders the box into m_box again only if its text or the picture height changed,
// and then through placed, which finds the rows it covers. BGR drawing copies from m_box; plane
// drawing copies from m_planar, which makePlanes derives from m_box when that is out of date. As
// rows and drawRows each work out the placement afresh, a caller using both has to pass them the
// same size and time.
std::string FrameStamp::text(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    // Fills the caller's own struct, where plain localtime would use one shared by the whole
    // process.
    localtime_r(&seconds, &local);
    // The text takes 19 characters and a terminator for a four-digit year.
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
    // A quarter of the font size, but at least 2: a picture 720 lines high gets a 30 pixel font
    // and 7 pixels of padding, one 240 lines high gets 10 and 2.
    const int padding = std::max(2, font.pixelSize() / 4);
    m_boxWidth = metrics.horizontalAdvance(label) + 2 * padding;
    m_boxHeight = metrics.height() + 2 * padding;
    m_box.assign(static_cast<std::size_t>(m_boxWidth) * m_boxHeight * 3, 0);

    // The image paints straight into m_box, so that has to have its final size by now. The row
    // length is given because QImage would otherwise expect rows aligned to four bytes.
    QImage image(m_box.data(), m_boxWidth, m_boxHeight, m_boxWidth * 3, QImage::Format_BGR888);
    image.fill(QColor(24, 24, 24));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, m_boxWidth, m_boxHeight), Qt::AlignCenter, label);
    painter.end();

    m_text = text;
    m_pictureHeight = pictureHeight;
    // Tells drawPlanes that planes made from an earlier box are out of date.
    ++m_rendered;
}

void FrameStamp::update(int pictureHeight, std::chrono::system_clock::time_point time)
{
    // The text changes once a second: only then is it formatted and the box drawn anew.
    const auto second = std::chrono::floor<std::chrono::seconds>(time);
    if (second != m_second || pictureHeight != m_pictureHeight) {
        const std::string now = text(time);
        // Another second can still give the same text, as when clocks go back an hour; the box is
        // then kept. A new height always needs a new box, since the font size follows it.
        if (now != m_text || pictureHeight != m_pictureHeight)
            render(now, pictureHeight);
        m_second = second;
    }
}

// The update has to come first, as placed works from the size of the box rendered last.
FrameStamp::Rows FrameStamp::rows(int width, int height, std::chrono::system_clock::time_point time)
{
    update(height, time);
    return placed(width, height);
}

// Leaves a margin of a sixtieth of the height at the left and bottom. At height 480 the margin is
// 8, so a box of 30 rows starts at row 442. A box too large for the picture is cut at its right
// and lower edges, and a picture no larger than the margin gets an empty range.
FrameStamp::Rows FrameStamp::placed(int width, int height) const
{
    const int margin = std::max(1, height / 60);
    const int columns = std::min(m_boxWidth, width - margin);
    const int count = std::min(m_boxHeight, height - margin);
    if (columns <= 0 || count <= 0)
        return {};
    return {height - margin - count, count};
}

// The band's row 0 is the first row the stamp covers, not the picture's top, and the band needs
// room for all the covered rows.
void FrameStamp::drawRows(std::uint8_t* band, int width, int height, int stride,
                          std::chrono::system_clock::time_point time)
{
    const Rows covered = rows(width, height, time);
    const int margin = std::max(1, height / 60);
    const int columns = std::min(m_boxWidth, width - margin);
    // The source steps by the full box width even when fewer columns are copied. An empty range
    // skips the loop, so a columns value of zero or less never reaches memcpy.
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

// Needs a box that covers at least one pixel, which drawPlanes makes sure of before calling. The
// first fields record what the planes were made for, so that a later call can tell whether they
// still fit.
void FrameStamp::makePlanes(int width, int height, bool fullRange)
{
    const Rows covered = placed(width, height);
    const int margin = std::max(1, height / 60);
    const int columns = std::min(m_boxWidth, width - margin);
    PlanarBox& box = m_planar;
    box.rendered = m_rendered;
    box.width = width;
    box.height = height;
    box.fullRange = fullRange;
    // Limited range: Y from 16 to 235, Cb and Cr from 16 to 240.
    const double yScale = fullRange ? 1 : 219.0 / 255;
    // In limited range white becomes 16 + 219 = 235, and the box's grey of 24 becomes about 36.6,
    // stored as 37.
    const double yOffset = fullRange ? 0 : 16;
    const double cScale = fullRange ? 1 : 224.0 / 255;
    // Counted from the first to the last chroma row touched, as the box may start or end in the
    // middle of a 2x2 cell. Picture rows 211 to 235 touch chroma rows 105 to 117, which makes 13.
    // The columns work the same way.
    box.chromaRow = covered.first / 2;
    box.chromaRows = (covered.first + covered.count - 1) / 2 - box.chromaRow + 1;
    box.chromaColumn = margin / 2;
    box.chromaColumns = (margin + columns - 1) / 2 - box.chromaColumn + 1;
    // JPEG's own conversion (JFIF), so the box has the values an encoder of the BGR box gives.
    box.luma.resize(static_cast<std::size_t>(columns) * covered.count);
    std::vector<double> cbSum(static_cast<std::size_t>(box.chromaColumns) * box.chromaRows);
    std::vector<double> crSum(cbSum.size());
    std::vector<int> counts(cbSum.size());
    for (int y = 0; y < covered.count; ++y)
        for (int x = 0; x < columns; ++x) {
            const std::uint8_t* bgr =
                m_box.data() + (static_cast<std::size_t>(y) * m_boxWidth + x) * 3;
            const double b = bgr[0];
            const double g = bgr[1];
            const double r = bgr[2];
            box.luma[static_cast<std::size_t>(y) * columns + x] =
                static_cast<std::uint8_t>(std::lround(std::clamp(
                    yOffset + yScale * (0.299 * r + 0.587 * g + 0.114 * b), 0.0, 255.0)));
            // The cell comes from the pixel's place in the picture, not in the box, so an odd
            // margin or first row still pairs pixels as the picture's own chroma does.
            const std::size_t cell =
                static_cast<std::size_t>((covered.first + y) / 2 - box.chromaRow) *
                    box.chromaColumns +
                static_cast<std::size_t>((margin + x) / 2 - box.chromaColumn);
            cbSum[cell] += 128 + cScale * (-0.168736 * r - 0.331264 * g + 0.5 * b);
            crSum[cell] += 128 + cScale * (0.5 * r - 0.418688 * g - 0.081312 * b);
            ++counts[cell];
        }
    box.cb.resize(cbSum.size());
    box.cr.resize(crSum.size());
    for (std::size_t cell = 0; cell < cbSum.size(); ++cell) {
        // A cell at the box's edge may hold only one or two of its pixels, so the sum is divided
        // by the number really added rather than by four.
        const double n = std::max(1, counts[cell]);
        box.cb[cell] =
            static_cast<std::uint8_t>(std::lround(std::clamp(cbSum[cell] / n, 0.0, 255.0)));
        box.cr[cell] =
            static_cast<std::uint8_t>(std::lround(std::clamp(crSum[cell] / n, 0.0, 255.0)));
    }
}

void FrameStamp::drawPlanes(std::uint8_t* const planes[3], const int strides[3], int width,
                            int height, std::chrono::system_clock::time_point time, bool fullRange)
{
    const Rows covered = rows(width, height, time);
    if (covered.count <= 0)
        return;
    // The planes' render count starts at -1 and so never matches on the first call, which makes
    // them then.
    if (m_planar.rendered != m_rendered || m_planar.width != width || m_planar.height != height ||
        m_planar.fullRange != fullRange)
        makePlanes(width, height, fullRange);
    const int margin = std::max(1, height / 60);
    const int columns = std::min(m_boxWidth, width - margin);
    // Luma has one byte per pixel, so margin and columns are used as they are, without the factor
    // of 3 that BGR needs.
    for (int y = 0; y < covered.count; ++y)
        std::memcpy(planes[0] + static_cast<std::ptrdiff_t>(covered.first + y) * strides[0] +
                        margin,
                    m_planar.luma.data() + static_cast<std::size_t>(y) * columns,
                    static_cast<std::size_t>(columns));
    const std::size_t chromaColumns = static_cast<std::size_t>(m_planar.chromaColumns);
    // Whole chroma cells are replaced, so picture pixels that share an edge cell with the box take
    // on its colour but keep their own luma.
    for (int y = 0; y < m_planar.chromaRows; ++y) {
        const std::ptrdiff_t row = m_planar.chromaRow + y;
        std::memcpy(planes[1] + row * strides[1] + m_planar.chromaColumn,
                    m_planar.cb.data() + static_cast<std::size_t>(y) * chromaColumns,
                    chromaColumns);
        std::memcpy(planes[2] + row * strides[2] + m_planar.chromaColumn,
                    m_planar.cr.data() + static_cast<std::size_t>(y) * chromaColumns,
                    chromaColumns);
    }
}

} // namespace avicap
