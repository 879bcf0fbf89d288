// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Edit.h"

#include "platform/win/Window.h"

#include <QLineEdit>

namespace vcl {

// Wraps a QLineEdit, which is the only holder of the text: reading, writing and the published
// "Text" property all go to it. Its change signal leads to OnChange through win::dispatchGuarded,
// so loading a stored text can run the handler too.
TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    auto widget = std::make_unique<QLineEdit>();
    // The widget is also the connection's context, so the captured pointer is dropped with it.
    // OnChange is tested at each signal and may be set later.
    QObject::connect(widget.get(), &QLineEdit::textChanged, widget.get(), [this] {
        if (OnChange)
            win::dispatchGuarded([this] { OnChange(this); });
    });
    setWidget(widget.release()); // the control owns its widget from here
    SetColor(clWindow);
}

QLineEdit* TEdit::lineEdit() const
{
    // The cast holds because the constructor attaches a QLineEdit.
    return static_cast<QLineEdit*>(widget());
}

std::string TEdit::Text() const
{
    return lineEdit()->text().toStdString();
}

void TEdit::SetText(const std::string& text)
{
    // If the text differs, OnChange runs inside this call, before the cursor moves.
    lineEdit()->setText(QString::fromStdString(text));
    // The box shows the text from its start, as the platform's edit boxes do.
    lineEdit()->setCursorPosition(0);
}

bool TEdit::Focused() const
{
    return lineEdit()->hasFocus();
}
void TEdit::SetFocus()
{
    lineEdit()->setFocus(Qt::OtherFocusReason);
}

std::optional<PublishedValue> TEdit::GetPublished(const std::string& property) const
{
    if (property != "Text")
        return std::nullopt;
    PublishedValue value;
    value.type = PublishedValue::Type::String;
    value.text = Text();
    return value;
}

bool TEdit::SetPublished(const std::string& property, const PublishedValue& value)
{
    // A Float value is refused and the text stays as it was.
    if (property != "Text" || value.type != PublishedValue::Type::String)
        return false;
    SetText(value.text);
    return true;
}

} // namespace vcl
