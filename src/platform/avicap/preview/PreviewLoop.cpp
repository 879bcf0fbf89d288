// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/avicap/preview/PreviewLoop.h"

#include <chrono>
#include <utility>

namespace avicap {

PreviewLoop::PreviewLoop(std::function<void()> onTimeout, Show show, Failed failed)
    : m_show(std::move(show)), m_failed(std::move(failed)), m_timer(std::move(onTimeout))
{
}

void PreviewLoop::reset()
{
    m_driverNotifies = false;
    m_frameArrived = false;
    m_shownSequence.reset();
}

void PreviewLoop::frameArrived()
{
    m_driverNotifies = true;
    m_frameArrived = true;
}

void PreviewLoop::start()
{
    m_on = true;
    m_idle = false;
    m_timer.start(std::chrono::milliseconds(m_periodMs));
    m_shownSequence.reset();
    m_frameArrived = true;
}

void PreviewLoop::stop()
{
    m_on = false;
    m_idle = false;
    m_timer.stop();
}

bool PreviewLoop::setPeriod(int ms)
{
    if (ms == 0)
        return false;
    m_periodMs = ms;
    if (m_timer.active() && !m_idle)
        m_timer.start(std::chrono::milliseconds(m_periodMs));
    return true;
}

void PreviewLoop::tick(CaptureDriver& driver, bool wanted)
{
    if (!m_on)
        return;
    // Nobody would see the frame: it is not even asked for.
    if (!wanted) {
        if (!std::exchange(m_idle, true))
            m_timer.start(std::chrono::milliseconds(IdlePeriodMs));
        return;
    }
    wake();
    // A driver that tells when a frame arrives is asked only then: no conversion for nothing.
    if (m_driverNotifies && !m_frameArrived)
        return;
    m_frameArrived = false;
    const auto newest = driver.newestFrame();
    if (!newest)
        return; // no frame yet, or the device is away: the driver reports that itself
    const std::shared_ptr<const Frame>& frame = *newest;
    if (m_shownSequence && *m_shownSequence == frame->sequence)
        return;
    if (const Result shown = show(frame); !shown) {
        failed(shown.error());
        return;
    }
    m_lastError.clear();
}

void PreviewLoop::wake()
{
    if (m_on && std::exchange(m_idle, false))
        m_timer.start(std::chrono::milliseconds(m_periodMs));
}

Result PreviewLoop::show(const std::shared_ptr<const Frame>& frame)
{
    // Converted when painted; what would keep it from being shown is found out here.
    if (Result readable = m_converter.check(*frame); !readable)
        return readable;
    m_shownSequence = frame->sequence;
    m_show(frame);
    return Result::success();
}

void PreviewLoop::failed(const std::string& error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    m_failed(error);
}

} // namespace avicap
