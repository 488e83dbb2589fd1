#pragma once

#include "Shared/Scheduler.h"

#include <functional>

namespace Vorazar {

// The clock of a looping settings example: while shown and not held still by Reduce Motion it
// calls `frame` every 1/30 s on the scheduler. Each show restarts the loop at 0; hiding stops the
// ticks. Lifting Reduce Motion resumes from the stored start. The scheduler must outlive it.
class FeatureDemoTicker {
public:
    static constexpr double tickInterval = 1.0 / 30;

    FeatureDemoTicker(Scheduler &scheduler, std::function<void()> frame);
    ~FeatureDemoTicker();
    FeatureDemoTicker(const FeatureDemoTicker &) = delete;
    FeatureDemoTicker &operator=(const FeatureDemoTicker &) = delete;

    void show();
    void hide();
    void setReduceMotion(bool reduceMotion);
    bool reduceMotion() const { return m_reduceMotion; }

    bool isTicking() const { return m_timer.isValid(); }
    // Seconds since the last show (since creation before the first).
    double elapsed() const;

private:
    void schedule();
    void stopTicking();

    Scheduler &m_scheduler;
    std::function<void()> m_frame;
    TimerId m_timer;
    double m_startedAt = 0;
    bool m_shown = false;
    bool m_reduceMotion = false;
};

} // namespace Vorazar
