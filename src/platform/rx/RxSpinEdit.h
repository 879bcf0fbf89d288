// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The numeric spin edit: a text box with up and down buttons holding a whole number between
// MinValue and MaxValue. Its value is read from the text as it stands (MinValue when the text is
// no whole number) and clamped only when it is set; losing the focus corrects the text.

#include "platform/vcl/WinControl.h"

#include <optional>
#include <string>

namespace rx {

class SpinEditWidget;

class TRxSpinEdit : public vcl::TWinControl
{
public:
    explicit TRxSpinEdit(vcl::TComponent* AOwner);
    ~TRxSpinEdit() override;

    // The text read as a whole number, or MinValue when it is none; not clamped.
    double Value() const;
    // Clamps to MinValue..MaxValue (when MaxValue > MinValue), rounds half to even, shows it.
    void SetValue(double value);

    double MinValue() const { return m_minValue; }
    void SetMinValue(double value);
    double MaxValue() const { return m_maxValue; }
    void SetMaxValue(double value);
    double Increment() const { return m_increment; }
    void SetIncrement(double value) { m_increment = value; }

    std::string Text() const;
    void SetText(const std::string& text);

    bool Focused() const;
    void SetFocus();

    // Raised whenever the text changes, by typing or by the program.
    vcl::TNotifyEvent OnChange;

    // "Value" as PublishedValue::Type::Float, "Text" as String.
    std::optional<vcl::PublishedValue> GetPublished(const std::string& property) const override;
    bool SetPublished(const std::string& property, const vcl::PublishedValue& value) override;

    // Called by the widget.
    void handleFocusOut();
    void handleStep(int steps);
    void handleTextChanged();

private:
    SpinEditWidget* spinWidget() const;

    double m_minValue = 0;
    double m_maxValue = 0;
    double m_increment = 1;
};

} // namespace rx
