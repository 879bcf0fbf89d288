// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The driver's video source dialog: the input, the picture controls (applied to the driver as
// they move, given back on Cancel) and the date-and-time stamp of recorded frames.

#include "platform/avicap/drivers/CaptureDriver.h"

#include <QDialog>

#include <cstdint>
#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;

namespace avicap {

class SourceDialog : public QDialog
{
public:
    // Object names for tests: the dialog "SourceDialog", "input", "stamp", "defaults", and one
    // widget per control named "control_<id in hex>" (a slider, a check box or a combo box).
    SourceDialog(CaptureDriver& driver, bool stamp, QWidget* parent = nullptr);

    bool stamp() const;
    // The values of the controls the user changed, and the input, as the driver holds them now.
    const std::map<std::uint32_t, int>& changedControls() const { return m_changed; }
    bool inputChanged() const { return m_inputChanged; }
    int input() const { return m_driver.input(); }

    // Puts the input and every control back as they were when the dialog opened.
    void revert();

    void done(int result) override;

private:
    // The widget to lay out; its editor goes into m_editors.
    QWidget* makeControl(const PictureControl& control);
    void apply(std::uint32_t id, int value);
    void showError(const std::string& error);

    CaptureDriver& m_driver;
    std::vector<PictureControl> m_initial;
    int m_initialInput = 0;
    std::map<std::uint32_t, int> m_changed;
    bool m_inputChanged = false;
    std::map<std::uint32_t, QWidget*> m_editors;
    QCheckBox* m_stamp;
    QLabel* m_error;
};

} // namespace avicap
