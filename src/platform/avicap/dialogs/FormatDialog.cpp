// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/dialogs/FormatDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace avicap {

namespace {

// Offers a driver's formats as two linked lists, a frame size and the pixel formats available at
// that size. The constructor gathers the distinct sizes and selects the current one;
// fillPixelFormats() rebuilds the second list whenever the size changes. chosenFormat() looks the
// selected pair up in m_formats again, so the result is one of the driver's complete entries, or
// the current format when nothing matches.
QString sizeText(int width, int height)
{
    return QString("%1 × %2").arg(width).arg(height);
}

// The first character is in the lowest byte: 0x56595559 gives 59, 55, 59, 56, which reads "YUYV".
// Codes padded with spaces, such as "Y16 ", lose the padding.
QString fourccText(std::uint32_t fourcc)
{
    QString text;
    for (int shift = 0; shift < 32; shift += 8)
        text += QChar(static_cast<char>((fourcc >> shift) & 0xFF));
    return text.trimmed();
}

QString formatText(const VideoFormat& format)
{
    const QString code = fourccText(format.fourcc);
    if (format.description.empty())
        return code;
    const QString description = QString::fromStdString(format.description);
    // The code is added only where the description lacks it: "Motion-JPEG" becomes "Motion-JPEG
    // (MJPG)".
    return description.contains(code) ? description : QString("%1 (%2)").arg(description, code);
}

} // namespace

FormatDialog::FormatDialog(std::vector<VideoFormat> formats, const VideoFormat& current,
                           QWidget* parent)
    : QDialog(parent), m_formats(std::move(formats)), m_current(current),
      m_sizes(new QComboBox(this)), m_pixelFormats(new QComboBox(this))
{
    setObjectName("FormatDialog");
    // A dialog of fixed content: a close box, nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle("Video Format");
    m_sizes->setObjectName("frameSize");
    m_pixelFormats->setObjectName("pixelFormat");
    m_sizes->setMinimumContentsLength(22);
    m_pixelFormats->setMinimumContentsLength(22);

    // A size comes back once for each pixel format that supports it, so repeats are left out here.
    std::vector<std::pair<int, int>> sizes;
    for (const VideoFormat& format : m_formats)
        if (std::find(sizes.begin(), sizes.end(), std::pair(format.width, format.height)) ==
            sizes.end())
            sizes.emplace_back(format.width, format.height);
    // Smallest area first, and the narrower first when areas are equal: 480 x 640 comes before 640
    // x 480, both having 307200 pixels.
    std::sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) {
        return a.first * a.second != b.first * b.second ? a.first * a.second < b.first * b.second
                                                        : a.first < b.first;
    });
    for (const auto& [width, height] : sizes)
        m_sizes->addItem(sizeText(width, height), QSize(width, height));
    const int currentSize = m_sizes->findData(QSize(current.width, current.height));
    // A current size that the driver does not list gives -1, and the smallest size is selected.
    m_sizes->setCurrentIndex(std::max(currentSize, 0));
    // Called before the signal is connected, so the list is first filled with the current pixel
    // format preferred.
    fillPixelFormats(current.fourcc);
    // The selected code is read as the argument, before fillPixelFormats() clears the list, so the
    // user's pixel format survives a change of size where the new size has it too.
    connect(m_sizes, &QComboBox::currentIndexChanged, this,
            [this] { fillPixelFormats(m_pixelFormats->currentData().toUInt()); });

    auto* form = new QFormLayout;
    form->addRow("Frame &size:", m_sizes);
    form->addRow("&Pixel format:", m_pixelFormats);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    if (m_formats.empty()) {
        auto* none = new QLabel("The driver offers no other format.", this);
        layout->addWidget(none);
        m_sizes->setEnabled(false);
        m_pixelFormats->setEnabled(false);
    }
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void FormatDialog::fillPixelFormats(std::uint32_t preferredFourcc)
{
    const QSize size = m_sizes->currentData().toSize();
    m_pixelFormats->clear();
    for (const VideoFormat& format : m_formats)
        if (format.width == size.width() && format.height == size.height())
            m_pixelFormats->addItem(formatText(format), format.fourcc);
    // When this size lacks the preferred code, its first pixel format is taken.
    const int preferred = m_pixelFormats->findData(preferredFourcc);
    m_pixelFormats->setCurrentIndex(std::max(preferred, 0));
}

// With an empty format list both combo boxes yield invalid data, nothing matches, and confirming
// the dialog gives back the current format. If several entries share size and code, the first one
// wins.
VideoFormat FormatDialog::chosenFormat() const
{
    const QSize size = m_sizes->currentData().toSize();
    const std::uint32_t fourcc = m_pixelFormats->currentData().toUInt();
    for (const VideoFormat& format : m_formats)
        if (format.width == size.width() && format.height == size.height() &&
            format.fourcc == fourcc)
            return format;
    return m_current;
}

} // namespace avicap
