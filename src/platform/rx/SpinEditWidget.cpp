// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/rx/SpinEditWidget.h"

#include "platform/rx/RxSpinEdit.h"
#include "platform/win/Window.h"

#include <QFocusEvent>
#include <QLineEdit>

namespace rx {

SpinEditWidget::SpinEditWidget(TRxSpinEdit* control) : m_control(control)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    connect(lineEdit(), &QLineEdit::textChanged, this,
            [this] { win::dispatchGuarded([this] { m_control->handleTextChanged(); }); });
}

void SpinEditWidget::stepBy(int steps)
{
    win::dispatchGuarded([this, steps] { m_control->handleStep(steps); });
}

QValidator::State SpinEditWidget::validate(QString& input, int& pos) const
{
    (void)pos;
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c.isDigit() || c == QLatin1Char(' ') || (i == 0 && (c == '-' || c == '+')))
            continue;
        return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

void SpinEditWidget::fixup(QString& input) const
{
    (void)input; // the control corrects the text itself when the focus goes
}

QAbstractSpinBox::StepEnabled SpinEditWidget::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

void SpinEditWidget::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    // Only leaving the control corrects the text; the window losing the activation (minimized,
    // another program in front) or a popup menu does not.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    win::dispatchGuarded([this] { m_control->handleFocusOut(); });
}

} // namespace rx
