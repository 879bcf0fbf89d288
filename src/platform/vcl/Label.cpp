// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include <cctype>
#include <optional>
#include <utility>

namespace vcl {

namespace {

// A counter that changes with every frame is handed to Qt only where it can be seen: setting a
// label's text lays it out and posts a layout request to its parent, for nothing while the
// window is hidden or paints nothing (headless). The text it was given last is put in before it
// is shown or painted.
class CaptionLabel : public QLabel
{
public:
    bool seen() const { return isVisible() && updatesEnabled(); }
    void setLater(QString text) { m_later = std::move(text); }
    void setNow(QString text)
    {
        m_later.reset();
        setText(text);
    }

protected:
    bool event(QEvent* event) override
    {
        // A child widget is told of both; an update request goes to the window alone.
        if (m_later && (event->type() == QEvent::Show || event->type() == QEvent::Paint))
            setNow(std::move(*m_later));
        return QLabel::event(event);
    }

private:
    std::optional<QString> m_later;
};

} // namespace

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner)
{
    auto widget = std::make_unique<CaptionLabel>();
    widget->setTextFormat(Qt::PlainText);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    widget->setContentsMargins(0, 0, 0, 0);
    setWidget(widget.release()); // the control owns its widget from here
}

QLabel* TLabel::label() const
{
    return static_cast<QLabel*>(widget());
}

namespace {

// Whether b is a with other digits in the same places ("Captured Frames: 41" and "... 42").
bool sameButDigits(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !(std::isdigit(static_cast<unsigned char>(a[i])) &&
                              std::isdigit(static_cast<unsigned char>(b[i]))))
            return false;
    return true;
}

// Whether every digit is as wide as the others in this font (tabular figures).
bool tabularDigits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) != width)
            return false;
    return true;
}

} // namespace

void TLabel::SetCaption(const std::string& caption)
{
    // A counter that changes often keeps its size: its text is not laid out again to measure it.
    const bool sameSize =
        m_autoSize && sameButDigits(m_caption, caption) && label()->font() == m_measuredFont &&
        (m_tabularDigits.has_value() ? *m_tabularDigits
                                     : *(m_tabularDigits = tabularDigits(m_measuredFont)));
    m_caption = caption;
    auto* shown = static_cast<CaptionLabel*>(label());
    if (sameSize && !shown->seen()) {
        shown->setLater(QString::fromStdString(caption));
        return;
    }
    shown->setNow(QString::fromStdString(caption));
    if (!sameSize)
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
    if (label()->font() != m_measuredFont) {
        m_measuredFont = label()->font();
        m_tabularDigits.reset();
    }
    const QSize size = label()->sizeHint();
    SetBounds(Left(), Top(), size.width(), size.height());
}

} // namespace vcl
