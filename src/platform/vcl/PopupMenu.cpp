// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/PopupMenu.h"

#include "platform/win/Window.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace vcl {

// Builds a context menu whose actions belong to the QMenu and are also attached to the widget of
// one chosen control. Add and SetPopupComponent may come in either order: Add attaches a new
// action to the current control, and SetPopupComponent moves the existing actions from the old
// control to the new one. The control is held by plain pointer and used again in the destructor,
// so it has to outlive the menu or be replaced first.
TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), m_menu(std::make_unique<QMenu>())
{
}

TPopupMenu::~TPopupMenu()
{
    // The actions hang on the control too: they leave it before they go with the menu.
    if (m_control != nullptr && m_control->widget() != nullptr)
        for (QAction* action : m_actions)
            m_control->widget()->removeAction(action);
}

void TPopupMenu::Add(const std::string& caption, const std::string& shortcut, TNotifyEvent onClick)
{
    QAction* action = m_menu->addAction(QString::fromStdString(caption));
    if (!shortcut.empty()) {
        action->setShortcut(
            QKeySequence(QString::fromStdString(shortcut), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WindowShortcut);
    }
    // With the menu as context object the connection ends when the menu is destroyed, so the
    // captured this is not used after that. An item with an empty handler does nothing when
    // clicked.
    QObject::connect(action, &QAction::triggered, m_menu.get(),
                     [this, onClick = std::move(onClick)] {
                         if (onClick)
                             win::dispatchGuarded([this, &onClick] { onClick(this); });
                     });
    if (m_control != nullptr && m_control->widget() != nullptr)
        m_control->widget()->addAction(action);
    m_actions.push_back(action);
}

void TPopupMenu::SetPopupComponent(TControl* control)
{
    if (m_control != nullptr && m_control->widget() != nullptr)
        for (QAction* action : m_actions)
            m_control->widget()->removeAction(action);
    m_control = control;
    if (m_control == nullptr || m_control->widget() == nullptr)
        return;
    QWidget* widget = m_control->widget();
    // A widget's actions are where its window looks for their shortcuts.
    for (QAction* action : m_actions)
        widget->addAction(action);
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the position in the widget's coordinates, while popup expects screen
    // coordinates.
    QObject::connect(widget, &QWidget::customContextMenuRequested, m_menu.get(),
                     [this, widget](const QPoint& at) { m_menu->popup(widget->mapToGlobal(at)); });
}

} // namespace vcl
