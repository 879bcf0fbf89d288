// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/preview/PreviewWidget.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace avicap {

// Shows the newest frame, converting it only when painting: setFrame and setScale store state and
// ask for a repaint, and paintEvent does the rest. The last converted image is kept with a record
// of the frame, scaling and region it came from, so further paints of one frame can reuse it. A
// failed conversion clears the image, paints black and is reported from the event loop.
PreviewWidget::PreviewWidget(QWidget* parent) : QWidget(parent)
{
    // Qt then leaves the background unerased, so paintEvent must cover the whole event rectangle
    // itself, with picture or black.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName("CaptureWindow");
}

bool PreviewWidget::showing() const
{
    static const bool onScreen = QGuiApplication::platformName() != QLatin1String("offscreen");
    return onScreen && isVisible() && !window()->isMinimized() && !visibleRegion().isEmpty();
}

void PreviewWidget::setFrame(std::shared_ptr<const Frame> frame)
{
    // Stored even while hidden, so that the paint on becoming visible finds the newest frame.
    m_frame = std::move(frame);
    if (showing())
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
    if (m_painting)
        m_painting();
    QPainter painter(this);
    if (!m_frame) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    // The part of the frame that lies in the window and is not cut off by the parents.
    QRect shown = visibleRegion().boundingRect() | event->rect();
    const bool scaled = m_scale;
    // The address alone does not identify a frame, as a freed one's memory can be reused for the
    // next; sequence and capture time tell them apart.
    const bool current =
        m_imageOf == m_frame.get() && m_imageSequence == m_frame->sequence &&
        m_imageCaptured == m_frame->captured && m_imageScaled == scaled && !m_image.isNull() &&
        (scaled ? m_image.size() == size()
                : m_imageRegion.contains(shown & QRect(QPoint(0, 0), m_converter.frameSize())));
    if (!current) {
        QRect region = shown;
        const Result converted = m_converter.convert(
            *m_frame, region, scaled ? std::optional<QSize>(size()) : std::nullopt, m_image);
        ++m_conversions;
        if (!converted) {
            m_image = QImage();
            m_imageOf = nullptr;
            painter.fillRect(event->rect(), Qt::black);
            // With this as context the call is dropped if the widget is destroyed first; the
            // callback is tested again as it may be cleared meanwhile.
            if (m_conversionFailed)
                QTimer::singleShot(0, this, [this, error = converted.error()] {
                    if (m_conversionFailed)
                        m_conversionFailed(error);
                });
            return;
        }
        m_imageRegion = scaled ? rect() : region;
        m_imageOf = m_frame.get();
        m_imageSequence = m_frame->sequence;
        m_imageCaptured = m_frame->captured;
        m_imageScaled = scaled;
    }
    painter.drawImage(m_imageRegion.topLeft(), m_image);
    // Where the window is larger than the frame.
    const QRegion uncovered = QRegion(event->rect()).subtracted(m_imageRegion);
    for (const QRect& part : uncovered)
        painter.fillRect(part, Qt::black);
}

} // namespace avicap
