#pragma once

#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Shared/Geometry.h"
#include "Shared/Interface/AnimationTicker.h"
#include "Shared/Interface/SpringCurve.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Vorazar {

class Scheduler;

// The zone map's springs, as the views describe them: response and damping fraction.
namespace SnapZoneMapSprings {
// The practice window moving to where it rests after a drop, a snap or "Float window".
inline constexpr SpringCurve practiceWindow{0.32, 1.0};
// The snapped practice window following a new gap.
inline constexpr SpringCurve gap{0.2, 0.85};
// Hover and drag changes: the previewed layout, the cells fading, the trigger regions.
inline constexpr SpringCurve section{0.18, 0.85};
// The cells moving to their frames for a new corner size.
inline constexpr SpringCurve cells{0.2, 0.85};
} // namespace SnapZoneMapSprings

// The spring a change uses: none while the desktop asks for reduced motion (the change applies at once).
inline std::optional<SpringCurve> springUnlessReduced(bool reduceMotion, SpringCurve spring)
{
    if (reduceMotion)
        return std::nullopt;
    return spring;
}

// Where the zone map's animations take their time and whether the desktop reduces motion. Without
// a scheduler nothing animates.
struct SnapZoneMapMotionSource {
    Scheduler *scheduler = nullptr;
    std::function<bool()> reduceMotion = {};
};

double snapZoneMapLerp(double from, double to, double progress);
Rect snapZoneMapLerp(const Rect &from, const Rect &to, double progress);
// Zones in both move; the others stand at their target.
std::map<EdgeSnapZone, Rect> snapZoneMapLerp(const std::map<EdgeSnapZone, Rect> &from,
                                             const std::map<EdgeSnapZone, Rect> &to, double progress);

// One value of the map shown on its way to its target: a new target starts from where the value
// is shown now, along the spring it is given, or is shown at once without one.
template <typename T>
class SnapZoneMapTrack {
public:
    SnapZoneMapTrack(Scheduler *scheduler, std::function<void()> frame, T initial)
        : m_from(initial)
        , m_to(std::move(initial))
    {
        if (scheduler)
            m_ticker = std::make_unique<AnimationTicker>(*scheduler, std::move(frame));
    }

    const T &target() const { return m_to; }
    bool isAnimating() const { return m_ticker && m_ticker->isRunning(); }
    // Spring progress, 1 once settled (it may pass 1 on the way for an under-damped spring).
    double progress() const { return isAnimating() ? m_spring.value(m_ticker->elapsed()) : 1; }
    T shown() const { return isAnimating() ? snapZoneMapLerp(m_from, m_to, progress()) : m_to; }

    void moveTo(T target, std::optional<SpringCurve> spring)
    {
        if (!spring || !m_ticker || spring->settlingTime() <= 0) {
            if (m_ticker)
                m_ticker->stop();
            m_from = target;
            m_to = std::move(target);
            return;
        }
        m_from = shown();
        m_to = std::move(target);
        m_spring = *spring;
        m_ticker->start(spring->settlingTime());
    }

private:
    T m_from;
    T m_to;
    SpringCurve m_spring;
    std::unique_ptr<AnimationTicker> m_ticker;
};

} // namespace Vorazar
