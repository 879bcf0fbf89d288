/*
 * Shows the current image over black. The setters only store state and call update(), so painting
 * happens later in paintEvent, and several changes may share one repaint.
 */
#include "platform/avicap/PreviewWidget.h"

#include <QPaintEvent>
#include <QPainter>

namespace avicap {

PreviewWidget::PreviewWidget(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent has to cover the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName("CaptureWindow");
}

void PreviewWidget::setImage(QImage image)
{
    m_image = std::move(image);
    update();
}

void PreviewWidget::clearImage()
{
    m_image = QImage();
    update();
}

void PreviewWidget::setScale(bool scale)
{
    if (m_scale == scale)
        return;
    m_scale = scale;
    update();
}

void PreviewWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_image.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    if (m_scale) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Proportions are not kept: 320x240 in a 640x240 window is drawn twice as wide.
        painter.drawImage(rect(), m_image);
        return;
    }
    const QRect picture(QPoint(0, 0), m_image.size());
    painter.drawImage(QPoint(0, 0), m_image);
    // Where the window is larger than the frame.
    const QRegion uncovered = QRegion(event->rect()).subtracted(picture);
    // A 320x240 picture in a 400x300 window leaves an L-shaped region, filled piece by piece.
    for (const QRect& part : uncovered)
        painter.fillRect(part, Qt::black);
}

} // namespace avicap
