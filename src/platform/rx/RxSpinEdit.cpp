// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/rx/RxSpinEdit.h"

#include "platform/rx/SpinEditWidget.h"
#include "platform/vcl/CheckedArithmetic.h"
#include "platform/vcl/Conversions.h"
#include "platform/vcl/StringUtils.h"

#include <QLineEdit>

#include <algorithm>

namespace rx {

// Holds no number of its own: the text in the widget's line edit is the value, parsed on each read
// and rewritten on each set. Steps and the loss of focus come in from the widget and go through
// SetValue, so they end clamped and rounded, while SetText stores what it is given. The widget has
// to be set before the first SetText, which writes into its line edit.
TRxSpinEdit::TRxSpinEdit(vcl::TComponent* AOwner) : vcl::TWinControl(AOwner)
{
    setWidget(new SpinEditWidget(this)); // owned by the control from here
    SetText("0");
}

TRxSpinEdit::~TRxSpinEdit() = default;

SpinEditWidget* TRxSpinEdit::spinWidget() const
{
    return static_cast<SpinEditWidget*>(widget());
}

double TRxSpinEdit::Value() const
{
    int value = 0;
    if (!vcl::TryStrToInt(vcl::Trim(Text()), value))
        return m_minValue;
    return value;
}

void TRxSpinEdit::SetValue(double value)
{
    // Equal bounds, such as the default 0 and 0, mean no limit. Reversed bounds skip the clamp
    // too, as std::clamp is undefined when the low bound exceeds the high one.
    if (m_maxValue > m_minValue)
        value = std::clamp(value, m_minValue, m_maxValue);
    SetText(vcl::IntToStr(vcl::Round(value)));
}

void TRxSpinEdit::SetMinValue(double value)
{
    m_minValue = value;
}

void TRxSpinEdit::SetMaxValue(double value)
{
    m_maxValue = value;
}

std::string TRxSpinEdit::Text() const
{
    return spinWidget()->editor()->text().toStdString();
}

void TRxSpinEdit::SetText(const std::string& text)
{
    spinWidget()->editor()->setText(QString::fromStdString(text));
}

bool TRxSpinEdit::Focused() const
{
    return spinWidget()->hasFocus();
}

void TRxSpinEdit::SetFocus()
{
    spinWidget()->setFocus(Qt::OtherFocusReason);
}

std::optional<vcl::PublishedValue> TRxSpinEdit::GetPublished(const std::string& property) const
{
    if (property == "Value")
        return vcl::PublishedValue{vcl::PublishedValue::Type::Float, {}, Value()};
    if (property == "Text")
        return vcl::PublishedValue{vcl::PublishedValue::Type::String, Text(), 0};
    return std::nullopt;
}

bool TRxSpinEdit::SetPublished(const std::string& property, const vcl::PublishedValue& value)
{
    if (property == "Value" && value.type == vcl::PublishedValue::Type::Float) {
        SetValue(value.number);
        return true;
    }
    if (property == "Text" && value.type == vcl::PublishedValue::Type::String) {
        SetText(value.text);
        return true;
    }
    return false;
}

void TRxSpinEdit::handleFocusOut()
{
    // Reading and setting back normalizes the text: with bounds 1 and 10, "50" becomes "10" and an
    // empty text becomes "1".
    SetValue(Value());
}

void TRxSpinEdit::handleStep(int steps)
{
    // A text that is no number steps from MinValue. With "7", an increment of 1 and -3 steps the
    // result is 4, before clamping.
    SetValue(Value() + steps * m_increment);
}

void TRxSpinEdit::handleTextChanged()
{
    if (OnChange)
        OnChange(this);
}

} // namespace rx
