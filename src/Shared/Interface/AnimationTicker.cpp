/*
 * Runs as a chain of single timers: each tick schedules its successor while time remains, and the
 * validity of m_timer doubles as the running flag.
 */
#include "Shared/Interface/AnimationTicker.h"

namespace Vorazar {

namespace {
constexpr double frameInterval = 1.0 / 60;
}

AnimationTicker::AnimationTicker(Scheduler &scheduler, std::function<void()> frame)
    : m_scheduler(scheduler)
    , m_frame(std::move(frame))
{
}

AnimationTicker::~AnimationTicker() { stop(); }

void AnimationTicker::start(double duration)
{
    // Cancels a pending tick, so a restart never leaves two chains running.
    stop();
    m_start = m_scheduler.mediaTime();
    m_duration = duration > 0 ? duration : 0;
    m_timer = m_scheduler.after(frameInterval, [this] { tick(); });
}

void AnimationTicker::stop()
{
    if (m_timer.isValid())
        m_scheduler.cancel(m_timer);
    m_timer = {};
    m_start = m_scheduler.mediaTime() - m_duration;
}

double AnimationTicker::elapsed() const
{
    if (!isRunning())
        return m_duration;
    return m_scheduler.mediaTime() - m_start;
}

void AnimationTicker::tick()
{
    // The timer is settled before the callback runs, so in the last frame elapsed() already gives
    // the full duration.
    m_timer = {};
    if (m_scheduler.mediaTime() - m_start < m_duration)
        m_timer = m_scheduler.after(frameInterval, [this] { tick(); });
    if (m_frame)
        m_frame();
}

} // namespace Vorazar
