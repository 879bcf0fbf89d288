// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The live picture of one capture window: at the preview rate it takes the driver's newest frame,
// only when a new one arrived and somebody would see it, checks that it can be shown and hands it
// on; each cause of failure is told once. While nobody would see a frame it looks only once a
// second, so that a hidden or headless window does not wake the program at the preview rate.

#include "platform/avicap/base/Frame.h"
#include "platform/avicap/base/Result.h"
#include "platform/avicap/drivers/CaptureDriver.h"
#include "platform/avicap/preview/PreviewConverter.h"
#include "platform/win/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace avicap {

class PreviewLoop
{
public:
    static constexpr int DefaultPeriodMs = 66;
    static constexpr int IdlePeriodMs = 1000;

    // Where a frame that can be shown goes: the window paints it and hands it to its callback.
    using Show = std::function<void(const std::shared_ptr<const Frame>&)>;
    // Told the first time a cause of failure comes, until a frame is shown again.
    using Failed = std::function<void(const std::string& error)>;

    // onTimeout runs at each period; the window keeps itself alive there and calls tick().
    PreviewLoop(std::function<void()> onTimeout, Show show, Failed failed);

    // A driver was connected: nothing is known of its frames yet.
    void reset();
    // The driver told that a frame arrived; from now on it is asked only after such a notice.
    void frameArrived();

    // Starts or stops the timer; a start shows the next frame taken even when it was shown before.
    void start();
    void stop();
    bool on() const { return m_on; }
    // Refuses a period of 0 ms.
    bool setPeriod(int ms);

    // One round: the newest frame of driver when it is new; wanted is whether anybody would see
    // it. Nobody would: the next round is IdlePeriodMs away, until wake() or a round finds
    // somebody.
    void tick(CaptureDriver& driver, bool wanted);
    // Somebody may see the frames now (the window was painted, a frame callback was set): the
    // rounds go back to the preview rate at once.
    void wake();
    bool idle() const { return m_idle; }
    // Shows frame now; fails when it cannot be shown.
    Result show(const std::shared_ptr<const Frame>& frame);
    // A frame given on could not be shown after all (its paint failed).
    void failed(const std::string& error);
    // The format changed: the next frame is shown even when its sequence number is the last one's.
    void forgetShown() { m_shownSequence.reset(); }

private:
    Show m_show;
    Failed m_failed;
    bool m_on = false;
    bool m_idle = false; // nobody would see a frame: the timer runs at IdlePeriodMs
    int m_periodMs = DefaultPeriodMs;
    win::ClockTimer m_timer;
    PreviewConverter m_converter;
    bool m_driverNotifies = false; // the driver tells when a frame arrives
    bool m_frameArrived = false;
    std::optional<std::uint64_t> m_shownSequence;
    std::string m_lastError; // the last failure told, to tell each cause once
};

} // namespace avicap
