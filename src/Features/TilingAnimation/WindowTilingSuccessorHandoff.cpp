/*
 * Starts a successor tiling either on the live stage or after a cold check, asking isCurrent again
 * after each wait because the request can be replaced while the coroutine is suspended.
 */
#include "Features/TilingAnimation/WindowTilingSuccessorHandoff.h"

namespace Vorazar::WindowTilingSuccessorHandoff {

std::optional<WindowTransitionIdentifier>
replacementTransition(const std::optional<WindowTransitionIdentifier> &requested,
                      const std::optional<WindowTransitionIdentifier> &previous)
{
    if (!requested)
        return std::nullopt;
    if (previous && previous->id == requested->id)
        return requested;
    return requested->superseding(previous);
}

QCoro::Task<Ending> run(bool publicationVerified, Steps steps)
{
    if (!steps.isCurrent())
        co_return Ending::abandoned;
    // A carried stage stays in use, so this path returns before retireStage.
    if (publicationVerified) {
        if (steps.carryStage()) {
            steps.runSuccessor();
            co_return Ending::finished;
        }
        co_await steps.revealSettledStage();
    }
    if (!steps.isCurrent())
        co_return Ending::abandoned;
    const bool validated = co_await steps.validateColdSuccessor();
    if (!validated || !steps.isCurrent())
        co_return Ending::abandoned;
    // No suspension lies between the last check and these two calls.
    steps.retireStage();
    steps.runSuccessor();
    co_return Ending::finished;
}

} // namespace Vorazar::WindowTilingSuccessorHandoff
