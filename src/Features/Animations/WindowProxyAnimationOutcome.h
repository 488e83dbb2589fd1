#pragma once

#include "Features/Diagnostics/WindowAnimationFailureReason.h"
#include "Shared/Geometry.h"

#include <QString>

#include <optional>
#include <ostream>

namespace Vorazar {

// How one proxy animation ended.
struct WindowProxyAnimationOutcome {
    enum class Kind {
        committedFrame, // the real window was committed at frame; reason if it is not the target
        unavailable, // the proxy path cannot start for this move
        captureFailed, // capturing the window or its backdrop failed
        commitFailed, // committing the real frame failed
        completed, // the window reached its target
        cancelled, // cancelled or superseded
    };

    Kind kind = Kind::cancelled;
    Rect frame; // committedFrame only
    WindowAnimationFailureReason reason = WindowAnimationFailureReason::unknown; // the first four only

    static WindowProxyAnimationOutcome committedFrame(const Rect &frame, WindowAnimationFailureReason reason)
    {
        return {Kind::committedFrame, frame, reason};
    }
    static WindowProxyAnimationOutcome unavailable(WindowAnimationFailureReason reason)
    {
        return {Kind::unavailable, {}, reason};
    }
    static WindowProxyAnimationOutcome captureFailed(WindowAnimationFailureReason reason)
    {
        return {Kind::captureFailed, {}, reason};
    }
    static WindowProxyAnimationOutcome commitFailed(WindowAnimationFailureReason reason)
    {
        return {Kind::commitFailed, {}, reason};
    }
    static WindowProxyAnimationOutcome completed() { return {Kind::completed, {}, {}}; }
    static WindowProxyAnimationOutcome cancelled() { return {Kind::cancelled, {}, {}}; }

    // The carried reason, absent for completed and cancelled.
    std::optional<WindowAnimationFailureReason> failureReason() const;

    // A recovery pass runs only for a committed frame or an unavailable proxy.
    bool requiresRestaging() const;

    // Merges the outcome of the recovery pass with this first one. A committed frame without a
    // recovery is completed only when both it and the observed frame lie within 4 points of the
    // target; a recovery that could not capture turns the commit into a commit failure.
    WindowProxyAnimationOutcome resolvingRecovery(const std::optional<WindowProxyAnimationOutcome> &recovery,
                                                  const std::optional<Rect> &observedFrame, const Rect &target) const;

    // The case and the payload values the case carries.
    bool operator==(const WindowProxyAnimationOutcome &other) const;
};

QString toString(WindowProxyAnimationOutcome::Kind kind);
QString toString(const WindowProxyAnimationOutcome &outcome);
void PrintTo(const WindowProxyAnimationOutcome &outcome, std::ostream *os);

// The answer of the window service to the proxy controller's commit callback.
enum class WindowProxyAnimationCommitResult {
    committed, // the real frame was written
    sourceChanged, // the window moved away, or the transition is no longer current
    failed, // no write order exists or an attribute write failed
};

QString toString(WindowProxyAnimationCommitResult result);

inline size_t qHash(WindowProxyAnimationCommitResult result, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(result), seed);
}

} // namespace Vorazar
