// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A one-line edit box. OnChange runs whenever the text changes, typed or set by the program.

// Control.h needs QWidget complete.
#include <QWidget>

#include "platform/vcl/WinControl.h"

#include <optional>
#include <string>

class QLineEdit;

namespace vcl {

class TEdit : public TWinControl
{
public:
    explicit TEdit(TComponent* AOwner);

    std::string Text() const;
    void SetText(const std::string& text);

    bool Focused() const;
    void SetFocus();

    TNotifyEvent OnChange;

    // "Text", a string.
    std::optional<PublishedValue> GetPublished(const std::string& property) const override;
    bool SetPublished(const std::string& property, const PublishedValue& value) override;

protected:
    QLineEdit* lineEdit() const;
};

} // namespace vcl
