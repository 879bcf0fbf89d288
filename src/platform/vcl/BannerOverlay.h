// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A notice laid over the top of a widget and of everything inside it (a live picture included),
// for what must be seen at a glance without a modal box. Mouse input goes through it.

#include <QLabel>

#include <string>
#include <utility>
#include <vector>

namespace vcl {

class BannerOverlay : public QLabel
{
public:
    explicit BannerOverlay(QWidget* parent);

    // One line per source, in the order the sources first spoke; an empty text takes the
    // source's line away. With no line left the banner is hidden.
    void setLine(const std::string& source, const std::string& text);
    // The lines shown, joined by "\n"; empty while hidden.
    std::string shownText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    std::vector<std::pair<std::string, std::string>> m_lines;
};

} // namespace vcl
