/*
 * Answers questions about a pending frame write by passing them to the proxy controller, which is
 * reached through a weak pointer locked for the length of each call. When the lock fails, the
 * answers are an empty list, zero or false, so a controller that has ended gives no permission.
 * Publishing coverage is the one call that waits, and it gives up its strong reference before the
 * wait. The preparation proof is read here from the active session, not asked of the controller.
 */
#include "Features/Animations/Proxy/WindowProxyControllerCommitGate.h"

#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

namespace Vorazar {

WindowProxyControllerCommitGate::WindowProxyControllerCommitGate(
    std::weak_ptr<WindowProxyAnimationController> controller)
    : m_controller(std::move(controller))
{
}

// An empty list alone does not tell a controller that is gone from one with nothing to list;
// canCommitFrame is false in the first case.
QList<Rect> WindowProxyControllerCommitGate::uncoveredDisplayFrames() const
{
    const auto controller = m_controller.lock();
    return controller ? controller->uncoveredDisplayFrames() : QList<Rect>{};
}

double WindowProxyControllerCommitGate::commitBackdropPadding() const
{
    const auto controller = m_controller.lock();
    return controller ? controller->commitBackdropPadding() : 0;
}

bool WindowProxyControllerCommitGate::canCommitFrame(const Rect &from, const Rect &to, WindowFrameWriteOrder order,
                                                     const std::stop_token &cancellation) const
{
    const auto controller = m_controller.lock();
    return controller && controller->canCommitFrame(from, to, order, cancellation);
}

QCoro::Task<bool> WindowProxyControllerCommitGate::publishCommitCoverage(Rect from, Rect to,
                                                                         WindowFrameWriteOrder order,
                                                                         std::stop_token cancellation)
{
    auto controller = m_controller.lock();
    if (!controller)
        co_return false;
    // The task starts running at the call, while the strong reference is still held. It is kept in
    // a local so that it can be awaited after the reference is dropped.
    auto publishing = controller->publishCommitCoverage(from, to, order, std::move(cancellation));
    // Not kept alive by the wait: the controller's own checks see it end.
    controller.reset();
    co_return co_await publishing;
}

bool WindowProxyControllerCommitGate::hasPreparationCommitSourceProof(const std::stop_token &cancellation) const
{
    const auto controller = m_controller.lock();
    if (!controller || cancellation.stop_requested())
        return false;
    const auto &session = controller->activeSession();
    // The proof counts only until it is consumed and only for the operation that owns the session:
    // a session of generation 7 has no usable proof once the operation generation is 8.
    return session && session->preparationCommitSourceProof && !session->preparationCommitSourceProof->consumed
        && controller->operationGeneration() == session->generation;
}

bool WindowProxyControllerCommitGate::acceptsPreparationCommitSource(const std::optional<Rect> &observed,
                                                                     const Rect &expected, const Rect &destination,
                                                                     const QUuid &transitionID, std::uint32_t windowID,
                                                                     std::int32_t processIdentifier) const
{
    const auto controller = m_controller.lock();
    return controller
        && controller->acceptsPreparationCommitSource(observed, expected, destination, transitionID, windowID,
                                                      processIdentifier);
}

// False also when the controller is gone; nothing has been refreshed then.
bool WindowProxyControllerCommitGate::refreshPreparationCommitInput(const std::optional<Rect> &from,
                                                                    const Rect &expected, const Rect &destination,
                                                                    const QList<Rect> &pending,
                                                                    const QUuid &transitionID, std::uint32_t windowID,
                                                                    std::optional<std::int32_t> processIdentifier)
{
    const auto controller = m_controller.lock();
    return controller
        && controller->refreshPreparationCommitInput(from, expected, destination, pending, transitionID, windowID,
                                                     processIdentifier);
}

} // namespace Vorazar
