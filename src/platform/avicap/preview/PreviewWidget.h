// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The capture window on screen: the newest frame at its own size, or stretched to the window
// while scaling is on; black where no picture lies. A frame is converted only when it is painted,
// and only the part shown, at the size shown: nothing while the window is hidden, minimised or
// on no screen (Qt's offscreen platform).

#include "platform/avicap/base/Frame.h"
#include "platform/avicap/preview/PreviewConverter.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace avicap {

class PreviewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewWidget(QWidget* parent = nullptr);

    void setFrame(std::shared_ptr<const Frame> frame);
    const std::shared_ptr<const Frame>& frame() const { return m_frame; }

    void setScale(bool scale);
    bool scale() const { return m_scale; }

    // Whether a frame given now would be painted on a screen.
    bool showing() const;

    // Told (after the paint, as an event) when a frame cannot be converted.
    void setConversionFailed(std::function<void(const std::string&)> told)
    {
        m_conversionFailed = std::move(told);
    }

    // Told at every paint: the widget is being shown, so somebody may see the next frame.
    void setPainting(std::function<void()> told) { m_painting = std::move(told); }

    int conversions() const { return m_conversions; } // frames converted so far

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const Frame> m_frame;
    bool m_scale = false;
    PreviewConverter m_converter;
    QImage m_image;      // the part of m_frame converted last
    QRect m_imageRegion; // where in the frame it lies
    const Frame* m_imageOf = nullptr;
    std::uint64_t m_imageSequence = 0;
    std::chrono::system_clock::time_point m_imageCaptured{};
    bool m_imageScaled = false;
    int m_conversions = 0;
    std::function<void(const std::string&)> m_conversionFailed;
    std::function<void()> m_painting;
};

} // namespace avicap
