#pragma once

#include "Shared/Interface/AnimationTicker.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace Vorazar {

class Scheduler;

// The breathing of a coaching mark: while it shows, its content's opacity goes from 0.45 up to 1
// and back, each way ease-in-out over 0.9 s, for as long as it is shown. Under reduced motion
// (read on every frame) the content stands still at full opacity.
class OnboardingPulse {
public:
    static constexpr double lowOpacity = 0.45;
    static constexpr double highOpacity = 1;
    static constexpr double phaseDuration = 0.9;

    // The opacity `elapsed` seconds after the pulse began.
    static double opacity(double elapsed);

    // Pulses `content` (which must outlive the pulse) while it is visible and active.
    OnboardingPulse(QWidget &content, Scheduler &scheduler, std::function<bool()> reduceMotion);
    OnboardingPulse(const OnboardingPulse &) = delete;
    OnboardingPulse &operator=(const OnboardingPulse &) = delete;

    // Starting begins at the low phase; stopping returns the content to full opacity.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Whether the content breathes now (active and motion not reduced).
    bool isPulsing() const;
    // The opacity the content shows now.
    double currentOpacity() const;

private:
    void frame();

    QPointer<QWidget> m_content;
    Scheduler &m_scheduler;
    std::function<bool()> m_reduceMotion;
    bool m_active = false;
    double m_start = 0;
    AnimationTicker m_ticker;
};

} // namespace Vorazar
