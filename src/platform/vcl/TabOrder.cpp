// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/TabOrder.h"

#include <QWidget>

#include "platform/vcl/WinControl.h"

#include <algorithm>
#include <map>
#include <vector>

namespace vcl {

namespace {

using ChildMap = std::map<const TWinControl*, std::vector<TControl*>>;

// Links the tab-focusable widgets below a form into one focus chain. ApplyTabOrder groups the
// owner's controls by parent, then collectChain walks that map depth first from root, sorting each
// group by TabOrder and adding a control before its own children.
void collectChain(const ChildMap& children, const TWinControl* parent, std::vector<QWidget*>& chain)
{
    auto it = children.find(parent);
    if (it == children.end())
        return;
    std::vector<TControl*> ordered = it->second;
    // Controls without a tab order go last, in the order they were made.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TControl* a, const TControl* b) {
        // As unsigned, a TabOrder of -1 becomes the largest value, so 2, -1, 0 sorts as 0, 2, -1.
        const unsigned ka = static_cast<unsigned>(a->TabOrder());
        const unsigned kb = static_cast<unsigned>(b->TabOrder());
        return ka < kb;
    });
    for (TControl* control : ordered) {
        QWidget* widget = control->widget();
        if (widget != nullptr && (widget->focusPolicy() & Qt::TabFocus))
            chain.push_back(widget);
        // Outside the focus test on purpose: a container that takes no focus itself can still hold
        // controls that do.
        if (auto* windowed = dynamic_cast<const TWinControl*>(control))
            collectChain(children, windowed, chain);
    }
}

} // namespace

void ApplyTabOrder(const TComponent& owner, const TWinControl& root)
{
    ChildMap children;
    for (int i = 0; i < owner.ComponentCount(); ++i)
        if (auto* control = dynamic_cast<TControl*>(owner.Components(i)))
            if (control->Parent() != nullptr)
                children[control->Parent()].push_back(control);
    std::vector<QWidget*> chain;
    collectChain(children, &root, chain);
    // Links neighbours pairwise, (A, B) then (B, C); fewer than two widgets need no link.
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

} // namespace vcl
