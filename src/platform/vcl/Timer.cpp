// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/Timer.h"

#include "platform/win/Window.h"

namespace vcl {

// Runs a repeating timer whose count restarts through update() on each real change of state or
// interval; the constructor calls it too, so a new timer counts at once with the default members.
TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), m_timer([this] { fire(); })
{
    update();
}

void TTimer::SetEnabled(bool value)
{
    // Setting the same value again must not restart the count.
    if (value == m_enabled)
        return;
    m_enabled = value;
    update();
}

void TTimer::SetInterval(unsigned value)
{
    if (value == m_interval)
        return;
    m_interval = value;
    update();
}

void TTimer::update()
{
    m_timer.stop();
    if (m_enabled && m_interval != 0)
        m_timer.start(std::chrono::milliseconds(m_interval));
}

void TTimer::fire()
{
    if (!m_enabled || !OnTimer)
        return;
    win::dispatchGuarded([this] { OnTimer(this); });
}

} // namespace vcl
