// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The driver's video format dialog: the frame size and the pixel format the driver delivers.

#include "platform/avicap/drivers/CaptureDriver.h"

#include <QDialog>

#include <vector>

class QComboBox;

namespace avicap {

class FormatDialog : public QDialog
{
public:
    // Object names for tests: the dialog "FormatDialog", its combo boxes "frameSize" and
    // "pixelFormat".
    FormatDialog(std::vector<VideoFormat> formats, const VideoFormat& current,
                 QWidget* parent = nullptr);

    // The format picked; the current one when the driver offers none.
    VideoFormat chosenFormat() const;

private:
    void fillPixelFormats(std::uint32_t preferredFourcc);

    std::vector<VideoFormat> m_formats;
    VideoFormat m_current;
    QComboBox* m_sizes;
    QComboBox* m_pixelFormats;
};

} // namespace avicap
