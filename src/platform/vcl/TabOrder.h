// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Tab order as the forms' designs give it: within each parent its controls by TabOrder, and a
// windowed control's own controls right after it.

namespace vcl {

class TComponent;
class TWinControl;

// Orders the focus chain of the controls that owner owns, starting below root (the form).
void ApplyTabOrder(const TComponent& owner, const TWinControl& root);

} // namespace vcl
