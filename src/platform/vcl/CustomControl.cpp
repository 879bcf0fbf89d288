// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/CustomControl.h"

#include <QWidget>

namespace vcl {

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner)
{
    auto widget = std::make_unique<QWidget>();
    widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
    setWidget(widget.release()); // the control owns its widget from here
}

} // namespace vcl
