// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/rx/FormPlacement.h"

#include "platform/vcl/Form.h"
#include "platform/vcl/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace rx {

namespace {

RECT toRect(const QRect& r)
{
    RECT rect;
    rect.left = r.left();
    rect.top = r.top();
    rect.right = r.left() + r.width();
    rect.bottom = r.top() + r.height();
    return rect;
}

} // namespace

FormPlacement::FormPlacement(vcl::TForm& form) : m_form(form)
{
    m_form.widget()->installEventFilter(this);
}

FormPlacement::~FormPlacement() = default;

int FormPlacement::pixelsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

QSize FormPlacement::screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->size() : QSize();
}

bool FormPlacement::frameKnown() const
{
    const QWidget* w = m_form.widget();
    return w->isVisible() && w->frameGeometry() != w->geometry();
}

bool FormPlacement::inNormalState() const
{
    return (m_form.widget()->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) == 0;
}

// Before the window manager has framed the window, the outer size could only be given as the
// client size; the rectangle is applied once the frame is known and the window is in its normal
// state. Without a window manager no frame ever comes: then it is wanted only until something
// else resizes the window.
bool FormPlacement::pendingStillWanted() const
{
    const QWidget* w = m_form.widget();
    if (m_pendingOuter && w->isVisible() && inNormalState() && !frameKnown() &&
        w->size() != m_pendingOuter->size())
        m_pendingOuter.reset();
    return m_pendingOuter.has_value();
}

QRect FormPlacement::normalOuterRect() const
{
    const QWidget* w = m_form.widget();
    if (pendingStillWanted())
        return *m_pendingOuter;
    if (w->isVisible() && inNormalState() && m_form.frameCurrent())
        return w->frameGeometry();
    if (m_normal)
        return *m_normal;
    if (w->isVisible()) {
        // Shown maximized or minimized from the start: Qt's restored client rectangle, framed.
        const QRect frame = w->frameGeometry();
        const QRect client = w->geometry();
        const QRect normal = w->normalGeometry().isValid() ? w->normalGeometry() : client;
        return normal.adjusted(frame.left() - client.left(), frame.top() - client.top(),
                               frame.right() - client.right(), frame.bottom() - client.bottom());
    }
    return QRect(m_form.Left(), m_form.Top(), m_form.Width(), m_form.Height());
}

WindowPlacement FormPlacement::get() const
{
    const QWidget* w = m_form.widget();
    const Qt::WindowStates states = w->windowState();
    WindowPlacement placement;
    placement.flags = m_flags & ~WPF_RESTORETOMAXIMIZED;
    if (states & Qt::WindowMinimized) {
        placement.showCmd = SW_SHOWMINIMIZED;
        if (states & Qt::WindowMaximized)
            placement.flags |= WPF_RESTORETOMAXIMIZED;
    } else if (states & Qt::WindowMaximized) {
        placement.showCmd = SW_SHOWMAXIMIZED;
    } else {
        placement.showCmd = SW_SHOWNORMAL;
    }
    placement.minPosition = m_minPosition;
    placement.maxPosition = m_maxPosition;
    placement.normalPosition = toRect(normalOuterRect());
    return placement;
}

void FormPlacement::set(const WindowPlacement& placement)
{
    m_flags = placement.flags;
    m_minPosition = placement.minPosition;
    m_maxPosition = placement.maxPosition;
    const RECT& r = placement.normalPosition;
    // Stored on another screen, or at another scale: kept where the window can be reached.
    const QRect stored(r.left, r.top, r.right - r.left, r.bottom - r.top);
    applyOuter(m_form.KeepOnScreen()
                   ? vcl::FitOnScreen(stored, m_form.MinOuterSize(), vcl::AvailableAreaFor(stored))
                   : stored);
}

void FormPlacement::applyOuter(const QRect& outer)
{
    m_pendingOuter.reset();
    m_pendingTries = 0;
    m_form.SetBounds(outer.left(), outer.top(), outer.width(), outer.height());
    if (!frameKnown())
        m_pendingOuter = outer;
    else if (inNormalState())
        m_normal = outer;
}

// The frame can change right after the window is framed or leaves the maximized state, so the
// wanted rectangle is given again until the window has it, a few times at most.
void FormPlacement::track()
{
    QWidget* w = m_form.widget();
    // With the maximized frame still reported, the rectangle would be given for the wrong frame
    // and found held: wait for the window system's report of the normal state.
    if (m_applying || !w->isVisible() || !inNormalState() || !m_form.frameCurrent())
        return;
    if (pendingStillWanted() && frameKnown()) {
        const QRect outer = *m_pendingOuter;
        if (w->frameGeometry() != outer && m_pendingTries < MaxPendingTries) {
            ++m_pendingTries;
            m_applying = true;
            m_form.SetBounds(outer.left(), outer.top(), outer.width(), outer.height());
            m_applying = false;
            // The window manager may answer without another event reaching us: look again.
            QMetaObject::invokeMethod(
                this, [this] { track(); }, Qt::QueuedConnection);
            return;
        }
        m_pendingOuter.reset();
    }
    m_normal = w->frameGeometry();
}

bool FormPlacement::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::WindowStateChange:
        if (watched == m_form.widget()) {
            // This filter sees the event before the form does.
            m_form.noteWindowEvent(*event);
            track();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace rx
