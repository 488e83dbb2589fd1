#pragma once

#include "Shared/Scheduler.h"

#include <functional>

namespace Vorazar {

// Drives a view's animation from the scheduler's clock: calls `frame` about 60 times a second
// until `duration` seconds have passed since start(), and once more at the end. The view reads
// the elapsed time when it paints, so a test advances a virtual scheduler and renders. Stops on
// destruction; the scheduler must outlive it.
class AnimationTicker {
public:
    explicit AnimationTicker(Scheduler &scheduler, std::function<void()> frame);
    ~AnimationTicker();
    AnimationTicker(const AnimationTicker &) = delete;
    AnimationTicker &operator=(const AnimationTicker &) = delete;

    void start(double duration);
    void stop();
    bool isRunning() const { return m_timer.isValid(); }
    // Seconds since the last start(); the full duration once stopped or never started.
    double elapsed() const;
    double duration() const { return m_duration; }
    Scheduler &scheduler() const { return m_scheduler; }

private:
    void tick();

    Scheduler &m_scheduler;
    std::function<void()> m_frame;
    TimerId m_timer;
    double m_start = 0;
    double m_duration = 0;
};

} // namespace Vorazar
