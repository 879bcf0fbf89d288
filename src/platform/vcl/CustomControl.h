// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The windowed custom control: a TWinControl that shows its colour where nothing covers it.

#include "platform/vcl/WinControl.h"

namespace vcl {

class TCustomControl : public TWinControl
{
public:
    explicit TCustomControl(TComponent* AOwner);
};

} // namespace vcl
