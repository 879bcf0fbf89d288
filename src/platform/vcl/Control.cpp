// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Control.h"

#include "platform/vcl/WinControl.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace vcl {

namespace {

// Keeps a control's bounds, enabled state, colour and hint in its own fields and passes them on to
// a Qt widget when there is one. The setters therefore work before a widget exists, and setWidget
// then applies the stored bounds, enabled state and colour. The mouse and click methods raise the
// matching event if a handler is set.
QColor toQColor(TColor color)
{
    if (color == clBtnFace)
        return QApplication::palette().color(QPalette::Button);
    if (color == clWindow)
        return QApplication::palette().color(QPalette::Base);
    // The lowest byte is red, then green, then blue: 0x0000FF gives pure red.
    const auto value = static_cast<std::uint32_t>(color);
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

} // namespace

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl()
{
    // The components go first: they may still use this control's window.
    DestroyComponents();
    // The QPointer is null if Qt has already destroyed the widget, and deleting null does nothing.
    delete m_widget.data(); // the control's own widget; Qt forgets it in its parent
}

void TControl::setWidget(QWidget* widget)
{
    m_widget = widget;
    if (m_widget == nullptr)
        return;
    m_widget->setGeometry(m_left, m_top, m_width, m_height);
    m_widget->setEnabled(m_enabled);
    applyColor();
}

void TControl::SetParent(TWinControl* parent)
{
    m_parent = parent;
    if (m_widget == nullptr)
        return;
    // Changing the parent makes Qt hide the widget and move it, so the bounds and visibility must
    // be set afterwards. Without a parent it stays hidden, as it would otherwise show as a window
    // of its own.
    m_widget->setParent(parent != nullptr ? parent->clientWidget() : nullptr);
    m_widget->setGeometry(m_left, m_top, m_width, m_height);
    m_widget->setVisible(parent != nullptr);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    // Only the widget's size is clamped: a width of -5 stays -5 in Width().
    if (m_widget != nullptr)
        m_widget->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    BoundsChanged();
}

int TControl::ClientWidth() const
{
    return m_width;
}
int TControl::ClientHeight() const
{
    return m_height;
}

void TControl::SetEnabled(bool value)
{
    m_enabled = value;
    if (m_widget != nullptr)
        m_widget->setEnabled(value);
}

void TControl::SetHint(const std::string& value)
{
    m_hint = value;
    if (m_widget != nullptr)
        m_widget->setToolTip(QString::fromStdString(value));
}

void TControl::SetColor(TColor value)
{
    m_color = value;
    applyColor();
}

void TControl::applyColor()
{
    if (m_widget == nullptr)
        return;
    QPalette palette = m_widget->palette();
    palette.setColor(QPalette::Window, toQColor(m_color));
    m_widget->setPalette(palette);
    // Without this a child widget would not paint its Window colour.
    m_widget->setAutoFillBackground(true);
}

void TControl::Invalidate()
{
    if (m_widget != nullptr)
        m_widget->update();
}

void TControl::Repaint()
{
    if (m_widget != nullptr)
        m_widget->repaint();
}

// An override does its own work and then calls the base to raise the event, as TButton::Click does
// after setting the modal result.
void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

} // namespace vcl
