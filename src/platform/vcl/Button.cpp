// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Button.h"

#include "platform/vcl/Form.h"
#include "platform/win/Window.h"

#include <QPushButton>
#include <QShortcut>

namespace vcl {

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner)
{
    auto widget = std::make_unique<QPushButton>();
    widget->setAutoDefault(false);
    QObject::connect(widget.get(), &QPushButton::clicked, widget.get(),
                     [this] { win::dispatchGuarded([this] { Click(); }); });
    setWidget(widget.release()); // the control owns its widget from here
}

// The shortcuts hang on the widget; they go before it does.
TButton::~TButton() = default;

QPushButton* TButton::button() const
{
    return static_cast<QPushButton*>(widget());
}

void TButton::SetCaption(const std::string& caption)
{
    m_caption = caption;
    showCaption();
}

void TButton::SetAccelerator(char letter)
{
    m_accelerator = letter;
    showCaption();
}

void TButton::showCaption()
{
    QString text = QString::fromStdString(m_caption);
    if (m_accelerator != 0) {
        // Qt reads "&" as the mark of the accelerator, as the caption's own "&" would be.
        const qsizetype at = text.indexOf(QChar::fromLatin1(m_accelerator), 0, Qt::CaseInsensitive);
        if (at >= 0 && m_caption.find('&') == std::string::npos)
            text.insert(at, QLatin1Char('&'));
    }
    button()->setText(text);
}

void TButton::SetDefault(bool value)
{
    m_default = value;
    button()->setDefault(value);
    if (!value) {
        m_enterKey.reset();
        m_keypadEnterKey.reset();
        return;
    }
    // Enter anywhere in the window, as the platform's default button takes it.
    auto activated = [this] { keyActivated(); };
    m_enterKey = std::make_unique<QShortcut>(QKeySequence(Qt::Key_Return), button());
    m_keypadEnterKey = std::make_unique<QShortcut>(QKeySequence(Qt::Key_Enter), button());
    for (QShortcut* key : {m_enterKey.get(), m_keypadEnterKey.get()}) {
        key->setContext(Qt::WindowShortcut);
        QObject::connect(key, &QShortcut::activated, button(), activated);
    }
}

void TButton::SetCancel(bool value)
{
    m_cancel = value;
    if (!value) {
        m_escapeKey.reset();
        return;
    }
    m_escapeKey = std::make_unique<QShortcut>(QKeySequence(Qt::Key_Escape), button());
    m_escapeKey->setContext(Qt::WindowShortcut);
    QObject::connect(m_escapeKey.get(), &QShortcut::activated, button(),
                     [this] { keyActivated(); });
}

void TButton::keyActivated()
{
    if (button()->isEnabled() && button()->isVisible())
        win::dispatchGuarded([this] { Click(); });
}

void TButton::Click()
{
    // The form is found through the parents, as a button on a panel belongs to the panel's form.
    TControl* control = this;
    while (control != nullptr && dynamic_cast<TForm*>(control) == nullptr)
        control = control->Parent();
    if (auto* form = dynamic_cast<TForm*>(control))
        form->SetModalResult(m_modalResult);
    TWinControl::Click();
}

} // namespace vcl
