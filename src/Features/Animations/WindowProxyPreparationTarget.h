#pragma once

#include "Features/Animations/MotionVector.h"
#include "Features/Animations/WindowProxyDisplayCoverage.h"
#include "Features/Animations/WindowTransitionPolicy.h"
#include "Shared/Geometry.h"

#include <functional>
#include <optional>

namespace Vorazar {

// What the window service keeps about a proxy transition while it is being prepared: where the
// window starts, the target the captures were made for, and the latest target with its release
// vectors. While open it may be redirected any number of times; finish() closes it and every
// later change is ignored. Frames are in accessibility coordinates. Main thread only; held by
// one owner (not copyable).
class WindowProxyPreparationTarget {
public:
    WindowProxyPreparationTarget(const Rect &source, const Rect &target,
                                 std::optional<MotionVector> releaseVelocity = std::nullopt,
                                 std::optional<MotionVector> assistingDirection = std::nullopt);

    WindowProxyPreparationTarget(const WindowProxyPreparationTarget &) = delete;
    WindowProxyPreparationTarget &operator=(const WindowProxyPreparationTarget &) = delete;
    WindowProxyPreparationTarget(WindowProxyPreparationTarget &&) = default;
    WindowProxyPreparationTarget &operator=(WindowProxyPreparationTarget &&) = default;

    const Rect &source() const { return m_source; }
    const Rect &captureTarget() const { return m_captureTarget; }
    const Rect &target() const { return m_target; }
    const std::optional<MotionVector> &releaseVelocity() const { return m_releaseVelocity; }
    const std::optional<MotionVector> &assistingDirection() const { return m_assistingDirection; }
    bool acceptsUpdates() const { return m_acceptsUpdates; }
    bool hasReplacement() const { return m_hasReplacement; }

    // A new placement may redirect this preparation: still open, the same window, animations on,
    // reduce motion off and no explicit display target.
    bool canAcceptReplacement(bool isSameWindow, bool animationsEnabled, bool reduceMotion,
                              bool hasExplicitDisplayTarget) const;

    // Takes the new target and replaces both vectors (absent ones included); false once finished.
    // The capture target never changes.
    bool update(const Rect &target, std::optional<MotionVector> releaseVelocity,
                std::optional<MotionVector> assistingDirection);

    // The frame layouts start from: the live frame while the source is settling, else the source.
    std::optional<Rect> layoutSource(const std::function<std::optional<Rect>()> &readCurrentFrame) const;

    void beginSourceSettlement();
    void updateSource(const Rect &frame);

    // Closes the record and returns the target the prepared animation will use.
    Rect finish();

    // The native recovery planned for the first request holds only while nothing replaced it.
    bool allowsOriginalNativeRecovery() const { return !m_hasReplacement; }

    // A sampled fallback of a replaced target gets the momentum duration of the new throw
    // (at most 0.18 s for a snap drop); any other candidate is returned as it is.
    WindowTransitionCandidate refreshedFallback(const WindowTransitionCandidate &candidate, double baseDuration,
                                                double primaryDisplayHeight, WindowTransitionFallbackMode mode) const;

    // Whether the stages prepared for the move from the source to the capture target still serve
    // a move to the new target over these displays. False while the source is settling.
    bool coversDisplayMove(const Rect &target, const QList<WindowProxyDisplayCoverage::Display> &displays,
                           double primaryDisplayHeight) const;

    // The momentum duration of the move from the source to the latest target.
    double momentumDuration(double baseDuration, double primaryDisplayHeight) const;

private:
    // The backdrop padding of the proxy transition's stages.
    static constexpr double displayMovePadding = 64;

    Rect m_source;
    Rect m_captureTarget;
    Rect m_target;
    std::optional<MotionVector> m_releaseVelocity;
    std::optional<MotionVector> m_assistingDirection;
    bool m_acceptsUpdates = true;
    bool m_hasReplacement = false;
    bool m_isSettlingSource = false;
};

} // namespace Vorazar
