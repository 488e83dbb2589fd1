#pragma once

#include "Features/Animations/Proxy/WindowProxyCommitReconciliation.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Features/Animations/WindowProxyAnimationOutcome.h"
#include "Shared/Geometry.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>

namespace Vorazar {

// What the end of a proxy run needs of its controller, for one run (its generation, session,
// screen and caller closures). Main thread only.
class WindowProxyRunCompletionHost {
public:
    virtual ~WindowProxyRunCompletionHost() = default;

    // The run's generation is still the controller's and its task is not cancelled.
    virtual bool isCurrent() const = 0;
    // Uses up the session's commit-source proof of this run, if any, and removes it.
    virtual void consumeCommitSourceProof() = 0;
    virtual void scheduleShareableContentRefresh(std::uint64_t delayNanoseconds) = 0;
    // Waits display frames of the run's screen; false when the wait was cancelled.
    virtual QCoro::Task<bool> sleepForDisplayFrames(int count) = 0;
    // The window-server frame of the window (accessibility space); none once it is not listed.
    virtual std::optional<Rect> currentWindowFrame(std::uint32_t windowID) const = 0;
    // Reconciliation of a missed commit from the observed frame; a redirect it makes replaces
    // the motion.
    virtual QCoro::Task<std::optional<WindowProxyAnimationOutcome>>
    reconcileCommittedTarget(WindowProxyRunMotion &motion, Rect source, Rect observed) = 0;
    // Retires the published commit coverage of the verified frame and tells the caller.
    virtual void retirePublishedCommitCoverage(Rect verifiedFrame) = 0;
    // Shows the backdrop over the window's shadowed frame at the target (or the hand-off masks).
    virtual void showBackdropOverTarget(Rect verifiedFrame) = 0;
    // Sets the live motion (target, request, end), asks for a render of the window at its
    // destination and starts the fade that overlaps the end of the motion.
    virtual void startRenderHandoff(const WindowProxyRunMotion &motion, Rect verifiedFrame, double elapsed) = 0;
    // Whether the motion ran to its end.
    virtual QCoro::Task<bool> waitForAnimation(std::shared_ptr<WindowAnimationCompletion> completion) = 0;
    // Fades the stage out over the real window once the motion has settled; true when the run
    // was still current with its session afterwards.
    virtual QCoro::Task<bool> finishSettledRenderHandoff(const WindowProxyAnimationRequest &request,
                                                         double animationDuration) = 0;
    // Records the preparation time if not yet done and ends the operation, tearing the stage
    // down when the run still owns it.
    virtual void finishOperation() = 0;
    // Uptime, seconds: the clock of the motion's start.
    virtual double now() const = 0;
};

namespace WindowProxyRunCompletion {

inline constexpr std::uint64_t catalogRefreshDelayNanoseconds = 350'000'000;
inline constexpr double matchTolerance = 4.0;

// The stage frames the backdrop covers during the hand-off: the verified frame grown by the
// padding and clipped to the display, else the hand-off masks of the stage.
QList<Rect> handoffCoverage(const WindowProxyAnimationGeometry &geometry, const Rect &verifiedFrame);

// The end of a run, from the answer of its first commit (written from `presentSource`) to its
// outcome. Every exit ends the operation.
QCoro::Task<WindowProxyAnimationOutcome> complete(WindowProxyRunCompletionHost &host,
                                                  WindowProxyAnimationCommitResult result, Rect presentSource,
                                                  WindowProxyRunMotion motion);

} // namespace WindowProxyRunCompletion

} // namespace Vorazar
