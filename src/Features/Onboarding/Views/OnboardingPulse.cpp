/*
 * Computes a repeating opacity from the time since activation and applies it to a widget.
 * setActive() records the start time and runs a ticker, whose callback is frame(); frame() asks
 * currentOpacity() for the value and restarts the ticker while the pulse is active. The curve
 * depends only on elapsed time, so a late frame shows the right value.
 */
#include "Features/Onboarding/Views/OnboardingPulse.h"

#include "Features/Onboarding/Views/OnboardingStageLayerEffect.h"
#include "Shared/Scheduler.h"

#include <cmath>

namespace Vorazar {

namespace {

// Ease-in-out (0.42, 0, 0.58, 1) at `x` in [0, 1].
double pulseEaseInOut(double x)
{
    // Solve the curve's x for its parameter by bisection; the curve is monotonic.
    auto bezier = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (bezier(0.42, 0.58, mid) < x ? low : high) = mid;
    }
    // Forty halvings leave an interval of 2^-40, far finer than an opacity step.
    return bezier(0, 1, (low + high) / 2);
}

} // namespace

double OnboardingPulse::opacity(double elapsed)
{
    if (elapsed <= 0)
        return lowOpacity;
    const double cycle = std::fmod(elapsed, 2 * phaseDuration);
    const bool rising = cycle < phaseDuration;
    // At 1.35 s the cycle is in its falling half: (1.35 - 0.9) / 0.9 = 0.5 eases to 0.5, giving 1
    // - 0.55 * 0.5 = 0.725.
    const double eased = pulseEaseInOut((rising ? cycle : cycle - phaseDuration) / phaseDuration);
    return rising ? lowOpacity + (highOpacity - lowOpacity) * eased : highOpacity - (highOpacity - lowOpacity) * eased;
}

OnboardingPulse::OnboardingPulse(QWidget &content, Scheduler &scheduler, std::function<bool()> reduceMotion)
    : m_content(&content)
    , m_scheduler(scheduler)
    , m_reduceMotion(std::move(reduceMotion))
    , m_ticker(scheduler, [this] { frame(); })
{
}

void OnboardingPulse::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    m_start = m_scheduler.mediaTime();
    if (active)
        m_ticker.start(2 * phaseDuration);
    else
        m_ticker.stop();
    // Applies the new state at once; after a stop no ticker callback would restore full opacity.
    frame();
}

bool OnboardingPulse::isPulsing() const { return m_active && !(m_reduceMotion && m_reduceMotion()); }

double OnboardingPulse::currentOpacity() const
{
    return isPulsing() ? opacity(m_scheduler.mediaTime() - m_start) : highOpacity;
}

void OnboardingPulse::frame()
{
    if (m_content)
        OnboardingStageLayerEffect::apply(*m_content, {.opacity = currentOpacity()});
    // The cycle repeats while active; the next lap starts where this one ended.
    if (m_active && !m_ticker.isRunning())
        m_ticker.start(2 * phaseDuration);
}

} // namespace Vorazar
