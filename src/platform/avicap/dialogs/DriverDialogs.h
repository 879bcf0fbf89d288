// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The three dialogs of a connected driver, run modally over the capture window: each gives what
// the user confirmed, or nothing when the dialog was cancelled or went away while it was open.

#include "platform/avicap/drivers/CaptureDriver.h"
#include "platform/avicap/encode/FrameEncoder.h"
#include "platform/avicap/settings/DriverSettings.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace avicap {

class DriverDialogs
{
public:
    struct Source
    {
        bool stamp = true;
        std::map<std::uint32_t, int> controls; // the controls moved, by id
        std::optional<int> input;              // when another input was chosen
    };
    struct Compression
    {
        EncoderChoice encoder;
        int playbackRate = 0;
    };

    // Each holds the driver until its dialog is closed: the window may let it go meanwhile.

    // The format chosen; the driver is not changed yet.
    static std::optional<VideoFormat> chooseFormat(std::shared_ptr<CaptureDriver> driver,
                                                   QWidget* parent);
    // The driver's controls and input are changed as the user moves them, and put back when the
    // dialog is cancelled.
    static std::optional<Source> chooseSource(std::shared_ptr<CaptureDriver> driver, bool stamp,
                                              QWidget* parent);
    static std::optional<Compression> chooseCompression(const DriverSettings& settings,
                                                        QWidget* parent);
};

} // namespace avicap
