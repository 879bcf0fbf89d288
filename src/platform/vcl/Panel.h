// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A panel: a raised frame that holds other controls. With Align it keeps to an edge of its
// parent's client area, or fills what the aligned panels before it left, whenever the parent is
// resized.

// Control.h needs QWidget complete.
#include <QWidget>

#include "platform/vcl/WinControl.h"

namespace vcl {

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TPanel : public TWinControl
{
public:
    explicit TPanel(TComponent* AOwner);
    ~TPanel() override;

    TAlign Align() const { return m_align; }
    void SetAlign(TAlign value);

    void SetParent(TWinControl* parent) override;

    // Places every aligned panel of parent on its client area, as the platform's alignment does:
    // top and bottom panels first, then left and right ones, then the client panel, each group
    // in the order the panels were aligned.
    static void AlignControls(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchParent(bool watch);

    TAlign m_align = TAlign::alNone;
    QWidget* m_watched = nullptr;
};

} // namespace vcl
