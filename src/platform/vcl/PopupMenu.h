// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// TPopupMenu: the commands a right click on a control offers (on the control itself, or on any
// control inside it that has no menu of its own), each also reached by its shortcut anywhere in
// the control's window. It adds no control: the window's layout stays as it is.

#include "platform/vcl/Component.h"
#include "platform/vcl/Control.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace vcl {

class TPopupMenu : public TComponent
{
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;

    // An item: its caption ("Schedule..."), its shortcut in Qt's portable text ("Ctrl+H"; ""
    // for none) and what a click does. An error of the handler goes to the application's box.
    void Add(const std::string& caption, const std::string& shortcut, TNotifyEvent onClick);
    int Count() const { return static_cast<int>(m_actions.size()); }
    QAction* Item(int index) const { return m_actions.at(static_cast<std::size_t>(index)); }

    // The control whose right click opens the menu; its window takes the shortcuts.
    void SetPopupComponent(TControl* control);
    TControl* PopupComponent() const { return m_control; }
    QMenu* menu() const { return m_menu.get(); }

private:
    std::unique_ptr<QMenu> m_menu;
    std::vector<QAction*> m_actions; // the menu's
    TControl* m_control = nullptr;
};

} // namespace vcl
