#pragma once

#include "Features/Animations/MotionVector.h"
#include "Features/Animations/WindowProxyAnimationOutcome.h"
#include "Features/Animations/WindowProxyAnimationRequest.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

namespace Vorazar {

// The transition's current target while its proxy is prepared (accessibility space).
struct WindowProxyPreparedTarget {
    Rect frame;
    std::uint32_t displayID = 0;
    std::optional<MotionVector> releaseVelocity;
    std::optional<MotionVector> assistingDirection;

    bool operator==(const WindowProxyPreparedTarget &) const = default;
};

// What the window service supplies to one proxy run; all called on the main thread.
struct WindowProxyAnimationCallbacks {
    // Awaited once the capture has succeeded, before staging.
    std::function<QCoro::Task<>()> prepareToPresent;
    // Asked for a newer target at the end of preparation; empty: the request's target stays.
    std::function<std::optional<WindowProxyPreparedTarget>()> resolvePreparedTarget;
    std::function<bool()> preparationWasRetargeted;
    std::function<void(Rect)> targetDidChange;
    std::function<void(Rect)> commitDidPublish;
    // Writes the real frame (from, to).
    std::function<QCoro::Task<WindowProxyAnimationCommitResult>(Rect, Rect)> commitTarget;
    // The size the window takes when written with a size (its application's steps, minimum and
    // maximum applied); none, or empty, where the platform does not say.
    std::function<QCoro::Task<std::optional<Size>>(Size)> roundedSize;
};

// How the window service starts a proxy animation.
class WindowProxyAnimationDriving {
public:
    virtual ~WindowProxyAnimationDriving() = default;

    // One run from the request's start frame to its target. A stop of the token counts as the
    // calling task being cancelled: the run ends cancelled at its next check.
    virtual QCoro::Task<WindowProxyAnimationOutcome> animate(WindowProxyAnimationRequest request,
                                                             WindowProxyAnimationCallbacks callbacks,
                                                             std::stop_token cancellation = {}) = 0;
};

} // namespace Vorazar
