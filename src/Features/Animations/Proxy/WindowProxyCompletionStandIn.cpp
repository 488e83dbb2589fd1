// Stands in for the completion of a run until the committed frame is reconciled: the run ends
// with its motion.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

namespace Vorazar {

QCoro::Task<WindowProxyAnimationOutcome>
WindowProxyAnimationController::awaitMotionStandIn(std::shared_ptr<Run> run, std::weak_ptr<AnimationSession> session,
                                                   std::shared_ptr<WindowAnimationCompletion> completion,
                                                   WindowProxyAnimationCommitResult)
{
    const std::weak_ptr<int> alive = m_alive;
    auto motion = waitForAnimation(std::move(completion), std::move(session), run->owner);
    const bool finished = co_await motion;
    if (alive.expired() || !isCurrent(*run))
        co_return WindowProxyAnimationOutcome::cancelled();
    co_return finished ? WindowProxyAnimationOutcome::completed()
                       : WindowProxyAnimationOutcome::commitFailed(WindowAnimationFailureReason::animationInterrupted);
}

} // namespace Vorazar
