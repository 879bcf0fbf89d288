// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A visible control: a Qt widget placed by left, top, width and height on its parent's client
// area, with the mouse and click events of the component library.

#include "platform/vcl/Component.h"

#include <QPointer>
#include <QWidget>

#include <string>

namespace vcl {

class TWinControl;

class TControl : public TComponent
{
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return m_parent; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void SetLeft(int value) { SetBounds(value, m_top, m_width, m_height); }
    void SetTop(int value) { SetBounds(m_left, value, m_width, m_height); }
    void SetWidth(int value) { SetBounds(m_left, m_top, value, m_height); }
    void SetHeight(int value) { SetBounds(m_left, m_top, m_width, value); }
    virtual void SetBounds(int left, int top, int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    int TabOrder() const { return m_tabOrder; }
    void SetTabOrder(int value) { m_tabOrder = value; }
    // The tooltip shown while the mouse rests on the control.
    const std::string& Hint() const { return m_hint; }
    void SetHint(const std::string& value);

    // Repaints now (Repaint) or later, from the event loop (Invalidate).
    virtual void Invalidate();
    virtual void Repaint();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    QWidget* widget() const { return m_widget.data(); }

protected:
    // Takes over widget (deleted with the control); the control applies its bounds to it.
    void setWidget(QWidget* widget);
    virtual void BoundsChanged() {}
    // Records bounds the window system changed, without applying them again.
    void storeBounds(int left, int top, int width, int height)
    {
        m_left = left;
        m_top = top;
        m_width = width;
        m_height = height;
    }

    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);

private:
    void applyColor();

    QPointer<QWidget> m_widget;
    TWinControl* m_parent = nullptr;
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_enabled = true;
    TColor m_color = clBtnFace;
    int m_tabOrder = -1;
    std::string m_hint;
};

} // namespace vcl
