// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A push button. A click sets the modal result of the form that holds it (when the button has
// one), then runs OnClick; Default buttons answer Enter and Cancel buttons Escape in their window.

// Control.h needs QWidget complete.
#include <QWidget>

#include "platform/vcl/WinControl.h"

#include <memory>
#include <string>

class QPushButton;
class QShortcut;

namespace vcl {

class TButton : public TWinControl
{
public:
    explicit TButton(TComponent* AOwner);
    ~TButton() override;

    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);
    // Alt and this letter click the button, the letter underlined in the caption as shown; the
    // caption itself stays as it is. 0: none.
    char Accelerator() const { return m_accelerator; }
    void SetAccelerator(char letter);
    bool Default() const { return m_default; }
    void SetDefault(bool value);
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool value);
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int value) { m_modalResult = value; }

    // What a click does, whether or not the button is enabled (the user's clicks on a disabled
    // button never get here).
    void Click() override;

protected:
    QPushButton* button() const;

private:
    void keyActivated();

    void showCaption();

    std::string m_caption;
    char m_accelerator = 0;
    bool m_default = false;
    bool m_cancel = false;
    int m_modalResult = mrNone;
    std::unique_ptr<QShortcut> m_enterKey;
    std::unique_ptr<QShortcut> m_keypadEnterKey;
    std::unique_ptr<QShortcut> m_escapeKey;
};

} // namespace vcl
