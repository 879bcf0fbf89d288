// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The component library's timer: interval in milliseconds, an interval of 0 never fires,
// enabling (or a new interval) restarts the count, and an error in the handler is shown while the
// timer stays enabled.

#include "platform/vcl/Component.h"
#include "platform/win/Clock.h"

namespace vcl {

class TTimer : public TComponent
{
public:
    explicit TTimer(TComponent* AOwner);

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    unsigned Interval() const { return m_interval; }
    void SetInterval(unsigned value);

    TNotifyEvent OnTimer;

private:
    void update();
    void fire();

    bool m_enabled = true;
    unsigned m_interval = 1000;
    win::ClockTimer m_timer;
};

} // namespace vcl
