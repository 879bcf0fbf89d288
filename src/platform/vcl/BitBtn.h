// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The bitmap button: a push button that may carry a picture beside its caption. The program's
// bitmap buttons show only their captions.

#include "platform/vcl/Button.h"

namespace vcl {

class TBitBtn : public TButton
{
public:
    explicit TBitBtn(TComponent* AOwner) : TButton(AOwner) {}
};

} // namespace vcl
