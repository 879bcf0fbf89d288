// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/dialogs/CompressionDialog.h"

#include "platform/avicap/settings/DriverSettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace avicap {

namespace {

// Lets the user pick an encoder, a quality and a playback rate, and keeps the controls consistent
// while they do. The encoder combo box carries each EncoderKind as an int, and encoderChanged()
// reads it back to set the hint and to enable or grey out the quality controls. The slider and the
// spin box mirror each other, so choice() needs to read only one. The widgets hold the whole
// state: nothing is stored elsewhere, and the getters work after the dialog closes as long as it
// exists.
QString hintOf(EncoderKind kind)
{
    switch (kind) {
    case EncoderKind::MotionJpeg:
        return "Each frame a JPEG picture. Higher quality, larger files.";
    case EncoderKind::Uncompressed:
        return "Frames stored as they are: no loss, very large files.";
    case EncoderKind::Lossless:
        return "Compressed without any loss: large files.";
    case EncoderKind::H264:
        return "The smallest files. Higher quality, larger files.";
    }
    return {};
}

} // namespace

// Decides whether the quality controls are enabled; the two kinds left out keep the picture
// exactly, so a quality would have no effect.
bool CompressionDialog::takesQuality(EncoderKind kind)
{
    return kind == EncoderKind::MotionJpeg || kind == EncoderKind::H264;
}

CompressionDialog::CompressionDialog(const std::vector<EncoderKind>& available,
                                     const EncoderChoice& current, int playbackRate,
                                     QWidget* parent)
    : QDialog(parent), m_encoder(new QComboBox(this)), m_quality(new QSlider(Qt::Horizontal, this)),
      m_qualityValue(new QSpinBox(this)), m_playbackRate(new QSpinBox(this)),
      m_qualityLabel(new QLabel("&Quality:", this)), m_hint(new QLabel(this))
{
    setObjectName("CompressionDialog");
    // A dialog of fixed content: a close box, nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle("Video Compression");
    m_encoder->setObjectName("encoder");
    m_quality->setObjectName("quality");
    m_qualityValue->setObjectName("qualityValue");
    m_playbackRate->setObjectName("playbackRate");

    for (EncoderKind kind : available)
        m_encoder->addItem(QString::fromStdString(FrameEncoder::name(kind)),
                           static_cast<int>(kind));
    // findData() gives -1 for an encoder that is not available here, and the first one offered is
    // selected instead.
    m_encoder->setCurrentIndex(std::max(m_encoder->findData(static_cast<int>(current.kind)), 0));

    // The ranges come before the values because Qt clamps a value to the range in force: a stored
    // quality of 0 shows as 1.
    m_quality->setRange(1, 100);
    m_qualityValue->setRange(1, 100);
    m_quality->setValue(current.quality);
    m_qualityValue->setValue(current.quality);
    m_quality->setMinimumWidth(200);
    // The two connections form a loop that ends by itself, as setValue() signals only a real
    // change. Moving the slider to 70 sets the spin box to 70, which sets the slider to 70 again,
    // and that is silent.
    connect(m_quality, &QSlider::valueChanged, m_qualityValue, &QSpinBox::setValue);
    connect(m_qualityValue, &QSpinBox::valueChanged, m_quality, &QSlider::setValue);
    connect(m_encoder, &QComboBox::currentIndexChanged, this, [this] { encoderChanged(); });
    m_qualityLabel->setBuddy(m_quality);

    // A time-lapse plays faster than it was taken: players show the file at this rate.
    m_playbackRate->setRange(0, DriverSettings::MaxPlaybackRate);
    // Qt shows this text in place of the number at the range's minimum, so it stands for 0 and the
    // minimum must stay 0.
    m_playbackRate->setSpecialValueText("as captured");
    m_playbackRate->setSuffix(" frames per second");
    // A stored rate outside the range is brought to the nearest end, so -5 opens as 0.
    m_playbackRate->setValue(std::clamp(playbackRate, 0, DriverSettings::MaxPlaybackRate));

    auto* qualityRow = new QHBoxLayout;
    qualityRow->addWidget(m_quality, 1);
    qualityRow->addWidget(m_qualityValue);
    auto* form = new QFormLayout;
    form->addRow("&Compressor:", m_encoder);
    form->addRow(m_qualityLabel, qualityRow);
    form->addRow("&Playback rate:", m_playbackRate);
    m_hint->setWordWrap(true);
    // Room for every hint on one line, so the dialog keeps its size as the encoder changes.
    m_hint->setMinimumWidth(m_hint->fontMetrics().horizontalAdvance(
        hintOf(EncoderKind::MotionJpeg) + QStringLiteral("MMMM")));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_hint);
    layout->addWidget(buttons);
    // The window takes the layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The current index was set before its signal was connected, so the hint and the enabled state
    // have to be brought up to date once by hand.
    encoderChanged();
}

void CompressionDialog::encoderChanged()
{
    const auto kind = static_cast<EncoderKind>(m_encoder->currentData().toInt());
    const bool quality = takesQuality(kind);
    // Greying out leaves the value alone, so going to a lossless encoder and back keeps the
    // quality that was set.
    m_quality->setEnabled(quality);
    m_qualityValue->setEnabled(quality);
    m_qualityLabel->setEnabled(quality);
    m_hint->setText(hintOf(kind));
}

EncoderChoice CompressionDialog::choice() const
{
    EncoderChoice choice;
    // Without any encoder in the list there is no item data, and the kind stays at EncoderChoice's
    // default rather than being converted from nothing.
    if (m_encoder->count() > 0)
        choice.kind = static_cast<EncoderKind>(m_encoder->currentData().toInt());
    choice.quality = m_quality->value();
    return choice;
}

int CompressionDialog::playbackRate() const
{
    return m_playbackRate->value();
}

} // namespace avicap
