#include "platform/vcl/Label.h"

#include <QLabel>

namespace vcl {

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner)
{
    auto widget = std::make_unique<QLabel>();
    widget->setTextFormat(Qt::PlainText);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    widget->setContentsMargins(0, 0, 0, 0);
    setWidget(widget.release()); // the control owns its widget from here
}

QLabel* TLabel::label() const
{
    return static_cast<QLabel*>(widget());
}

void TLabel::SetCaption(const std::string& caption)
{
    m_caption = caption;
    label()->setText(QString::fromStdString(caption));
    adjustToCaption();
}

void TLabel::SetAutoSize(bool value)
{
    m_autoSize = value;
    adjustToCaption();
}

void TLabel::SetParent(TWinControl* parent)
{
    TControl::SetParent(parent);
    adjustToCaption();
}

void TLabel::adjustToCaption()
{
    if (!m_autoSize)
        return;
    const QSize size = label()->sizeHint();
    SetBounds(Left(), Top(), size.width(), size.height());
}

} // namespace vcl
