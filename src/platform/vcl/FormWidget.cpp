// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/FormWidget.h"

#include "platform/vcl/Form.h"
#include "platform/win/Window.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace vcl {

FormWidget::FormWidget(TForm* form) : m_form(form) {}

bool FormWidget::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The window manager's frame shows up in the moves and resizes after the window is mapped.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        win::dispatchGuarded([&] {
            m_form->noteWindowEvent(*event);
            m_form->handleFrameKnown();
        });
        break;
    case QEvent::WindowStateChange:
        m_form->noteWindowEvent(*event);
        break;
    default:
        break;
    }
    return handled;
}

void FormWidget::closeEvent(QCloseEvent* event)
{
    bool accept = true;
    win::dispatchGuarded([&] { m_form->handleCloseRequest(accept); });
    if (accept)
        event->accept();
    else
        event->ignore();
}

void FormWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    win::dispatchGuarded([&] { m_form->handleResize(); });
}

void FormWidget::keyPressEvent(QKeyEvent* event)
{
    // Escape in a modal form answers Cancel, as the platform's dialogs do.
    if (event->key() == Qt::Key_Escape && isModal()) {
        win::dispatchGuarded([&] { m_form->SetModalResult(mrCancel); });
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vcl
