#pragma once
// The compression dialog: the encoder of recorded frames and, where it takes one, its quality.

#include "platform/avicap/FrameEncoder.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace avicap {

class CompressionDialog : public QDialog
{
public:
    // Object names for tests: the dialog "CompressionDialog", "encoder" (a combo box whose items
    // carry the EncoderKind as int data), "quality" (a slider) and "qualityValue" (a spin box).
    CompressionDialog(const std::vector<EncoderKind>& available, const EncoderChoice& current,
                      QWidget* parent = nullptr);

    EncoderChoice choice() const;

    static bool takesQuality(EncoderKind kind);

private:
    void encoderChanged();

    QComboBox* m_encoder;
    QSlider* m_quality;
    QSpinBox* m_qualityValue;
    QLabel* m_qualityLabel;
    QLabel* m_hint;
};

} // namespace avicap
