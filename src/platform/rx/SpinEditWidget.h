// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Qt face of TRxSpinEdit: a text box with step buttons whose text the control interprets.
// Typing is limited to what can make a whole number; the program may set any text.

#include <QAbstractSpinBox>
#include <QLineEdit>

namespace rx {

class TRxSpinEdit;

class SpinEditWidget : public QAbstractSpinBox
{
public:
    explicit SpinEditWidget(TRxSpinEdit* control);

    QLineEdit* editor() const { return lineEdit(); }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TRxSpinEdit* m_control;
};

} // namespace rx
