/*
 * Drives an example with a one-shot timer that re-arms itself. Showing and changing Reduce Motion
 * cancel the pending tick before schedule() decides whether a new one may start; hiding only
 * cancels.
 */
#include "Features/Settings/FeaturePages/FeatureDemoTicker.h"

namespace Vorazar {

FeatureDemoTicker::FeatureDemoTicker(Scheduler &scheduler, std::function<void()> frame)
    : m_scheduler(scheduler)
    , m_frame(std::move(frame))
    , m_startedAt(scheduler.now())
{
}

FeatureDemoTicker::~FeatureDemoTicker() { stopTicking(); }

void FeatureDemoTicker::show()
{
    m_shown = true;
    m_startedAt = m_scheduler.now();
    stopTicking();
    schedule();
}

void FeatureDemoTicker::hide()
{
    m_shown = false;
    stopTicking();
}

void FeatureDemoTicker::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    stopTicking();
    schedule();
}

double FeatureDemoTicker::elapsed() const { return m_scheduler.now() - m_startedAt; }

void FeatureDemoTicker::schedule()
{
    if (!m_shown || m_reduceMotion || m_timer.isValid())
        return;
    m_timer = m_scheduler.after(tickInterval, [this] {
        // The fired id has to be cleared first, or schedule() would take it for a pending tick and
        // return. The next tick is armed before the frame runs, so a frame that calls hide()
        // cancels it as well.
        m_timer = {};
        schedule();
        if (m_frame)
            m_frame();
    });
}

void FeatureDemoTicker::stopTicking()
{
    if (m_timer.isValid())
        m_scheduler.cancel(m_timer);
    m_timer = {};
}

} // namespace Vorazar
