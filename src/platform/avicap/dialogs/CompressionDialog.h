// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The compression dialog: the encoder of recorded frames and, where it takes one, its quality;
// and the rate the recordings play at: as captured, or a number of frames a second.

#include "platform/avicap/encode/FrameEncoder.h"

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
    // carry the EncoderKind as int data), "quality" (a slider), "qualityValue" (a spin box) and
    // "playbackRate" (a spin box, 0 for "as captured").
    CompressionDialog(const std::vector<EncoderKind>& available, const EncoderChoice& current,
                      int playbackRate, QWidget* parent = nullptr);

    EncoderChoice choice() const;
    int playbackRate() const; // 0: as captured

    static bool takesQuality(EncoderKind kind);

private:
    void encoderChanged();

    QComboBox* m_encoder;
    QSlider* m_quality;
    QSpinBox* m_qualityValue;
    QSpinBox* m_playbackRate;
    QLabel* m_qualityLabel;
    QLabel* m_hint;
};

} // namespace avicap
