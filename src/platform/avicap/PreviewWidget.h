#pragma once
// The capture window on screen: the newest frame at its own size, or stretched to the window
// while scaling is on; black where no picture lies.

#include <QImage>
#include <QWidget>

namespace avicap {

class PreviewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewWidget(QWidget* parent = nullptr);

    void setImage(QImage image);
    const QImage& image() const { return m_image; }
    void clearImage();

    void setScale(bool scale);
    bool scale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    bool m_scale = false;
};

} // namespace avicap
