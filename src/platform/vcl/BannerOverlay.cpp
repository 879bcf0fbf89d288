// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/BannerOverlay.h"

#include <QEvent>

#include <algorithm>

namespace vcl {

// Keeps a label across the top of its parent with one line of text per source. setLine updates the
// list, rebuilds the text from it, then shows, sizes and raises the label. The event filter on the
// parent repeats the sizing when the parent is resized and the raising when children are added.
// The parent must not be null, since the filter is installed on it.
BannerOverlay::BannerOverlay(QWidget* parent) : QLabel(parent)
{
    setObjectName("banner");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setStyleSheet("QLabel#banner { background-color: rgba(170, 0, 0, 215); color: white;"
                  " padding: 4px; font-weight: bold; }");
    hide();
    parent->installEventFilter(this);
}

void BannerOverlay::setLine(const std::string& source, const std::string& text)
{
    const auto it = std::find_if(m_lines.begin(), m_lines.end(),
                                 [&](const auto& line) { return line.first == source; });
    // An empty text for a source without a line changes nothing in the list.
    if (text.empty()) {
        if (it != m_lines.end())
            m_lines.erase(it);
    } else if (it != m_lines.end()) {
        it->second = text;
    } else {
        m_lines.emplace_back(source, text);
    }
    std::string joined;
    for (const auto& line : m_lines)
        joined += (joined.empty() ? "" : "\n") + line.second;
    setText(QString::fromStdString(joined));
    setVisible(!m_lines.empty());
    if (!m_lines.empty()) {
        place();
        raise();
    }
}

std::string BannerOverlay::shownText() const
{
    // Asks isHidden and not isVisible, so the text is still reported while the parent itself is
    // not yet on screen.
    return isHidden() ? std::string() : text().toStdString();
}

bool BannerOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        switch (event->type()) {
        case QEvent::Resize:
            place();
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            // A picture put into the parent later would otherwise lie above the notice.
            if (!isHidden())
                raise();
            break;
        default:
            break;
        }
    }
    // The base class result is passed on, so the parent still handles the events looked at here.
    return QLabel::eventFilter(watched, event);
}

void BannerOverlay::place()
{
    const auto* area = parentWidget();
    const int width = area->width();
    // The height follows the wrapped text but stops at the parent's: text needing 40 pixels gets
    // 40 in a parent 300 high and 30 in one 30 high.
    setGeometry(0, 0, width, std::min(heightForWidth(width), area->height()));
}

} // namespace vcl
