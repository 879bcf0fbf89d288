// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Bevel.h"

#include <QFrame>

namespace vcl {

TBevel::TBevel(TComponent* AOwner) : TControl(AOwner)
{
    auto widget = std::make_unique<QFrame>();
    // A bevel only draws lines; the clicks go to what lies under it.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    setWidget(widget.release()); // the control owns its widget from here
    applyShape();
}

QFrame* TBevel::frame() const
{
    return static_cast<QFrame*>(widget());
}

void TBevel::SetShape(TBevelShape value)
{
    m_shape = value;
    applyShape();
}

void TBevel::SetStyle(TBevelStyle value)
{
    m_style = value;
    applyShape();
}

void TBevel::SetParent(TWinControl* parent)
{
    TControl::SetParent(parent);
    if (widget() != nullptr)
        widget()->lower();
}

void TBevel::applyShape()
{
    const int shadow = m_style == TBevelStyle::bsLowered ? QFrame::Sunken : QFrame::Raised;
    // A box is a sunken (or raised) area; a frame is an etched line around it.
    const int shape = m_shape == TBevelShape::bsBox ? QFrame::Panel : QFrame::Box;
    frame()->setFrameStyle(shape | shadow);
    frame()->setLineWidth(1);
    frame()->setMidLineWidth(0);
}

} // namespace vcl
