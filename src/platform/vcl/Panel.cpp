// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Panel.h"

#include <QEvent>
#include <QFrame>

#include <algorithm>
#include <vector>

namespace vcl {

namespace {

// The aligned panels, in the order they were aligned.
std::vector<TPanel*>& alignedPanels()
{
    // Shared by the panels of every parent, so AlignControls filters by m_watched. The pointers
    // are not owned: a panel has to take itself out before it dies, which the destructor does.
    static std::vector<TPanel*> panels;
    return panels;
}

} // namespace

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner)
{
    auto widget = std::make_unique<QFrame>();
    widget->setFrameStyle(QFrame::Panel | QFrame::Raised);
    widget->setLineWidth(1);
    setWidget(widget.release()); // the control owns its widget from here
}

TPanel::~TPanel()
{
    watchParent(false);
    auto& panels = alignedPanels();
    panels.erase(std::remove(panels.begin(), panels.end(), this), panels.end());
}

// Erasing before the push keeps a panel from being listed twice. It also moves the panel to the
// end of the list, so setting the same alignment again places it after the others of its group.
void TPanel::SetAlign(TAlign value)
{
    auto& panels = alignedPanels();
    panels.erase(std::remove(panels.begin(), panels.end(), this), panels.end());
    m_align = value;
    if (value != TAlign::alNone)
        panels.push_back(this);
    // This has to come before AlignControls, which skips a panel whose m_watched is not the parent
    // being laid out.
    watchParent(value != TAlign::alNone);
    if (m_watched != nullptr)
        AlignControls(m_watched);
}

// The filter comes off before the parent changes and goes onto the new parent's client widget
// afterwards, since m_watched still names the old one until then.
void TPanel::SetParent(TWinControl* parent)
{
    watchParent(false);
    TWinControl::SetParent(parent);
    watchParent(m_align != TAlign::alNone);
    if (m_watched != nullptr)
        AlignControls(m_watched);
}

// Drops the old watch first, so at most one widget is watched. m_watched stays null when there is
// no parent or the parent has no client widget, and callers test it before aligning.
void TPanel::watchParent(bool watch)
{
    if (m_watched != nullptr) {
        m_watched->removeEventFilter(this);
        m_watched = nullptr;
    }
    if (watch && Parent() != nullptr && Parent()->clientWidget() != nullptr) {
        m_watched = Parent()->clientWidget();
        m_watched->installEventFilter(this);
    }
}

bool TPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Before the parent's own resize handling runs, so that it sees the panels in place.
    if (watched == m_watched && event->type() == QEvent::Resize)
        AlignControls(m_watched);
    return false;
}

// Each edge panel cuts its strip off the remaining rectangle. In a 400x300 parent, a top panel 50
// high gets (0, 0, 400, 50), a left panel 100 wide gets (0, 50, 100, 250) and the client panel
// gets (100, 50, 300, 250).
void TPanel::AlignControls(QWidget* parent)
{
    int left = 0;
    int top = 0;
    int right = parent->width();
    int bottom = parent->height();
    const TAlign order[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight,
                            TAlign::alClient};
    for (TAlign align : order) {
        for (TPanel* panel : alignedPanels()) {
            if (panel->m_align != align || panel->m_watched != parent)
                continue;
            // The edges cross when the panels need more room than the parent has; the size then
            // stops at 0 instead of going negative.
            const int width = std::max(right - left, 0);
            const int height = std::max(bottom - top, 0);
            switch (align) {
            case TAlign::alTop:
                panel->SetBounds(left, top, width, panel->Height());
                top += panel->Height();
                break;
            case TAlign::alBottom:
                panel->SetBounds(left, bottom - panel->Height(), width, panel->Height());
                bottom -= panel->Height();
                break;
            case TAlign::alLeft:
                panel->SetBounds(left, top, panel->Width(), height);
                left += panel->Width();
                break;
            case TAlign::alRight:
                panel->SetBounds(right - panel->Width(), top, panel->Width(), height);
                right -= panel->Width();
                break;
            // Takes nothing off the remaining space, so two client panels get the same rectangle.
            case TAlign::alClient:
                panel->SetBounds(left, top, width, height);
                break;
            case TAlign::alNone:
                break;
            }
        }
    }
}

} // namespace vcl
