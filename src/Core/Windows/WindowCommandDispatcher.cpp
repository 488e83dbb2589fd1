// The command dispatcher: part of WindowManagerService. Every window action enters through
// perform(), which records it, routes it by its kind and delivers its result exactly once.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Windows/WindowActionResultDelivery.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Shared/Format.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

using Platform::AXElement;

// The return value says whether the command was accepted; the completion receives its result,
// which for display moves and placements may come later. Both can differ in time, so callers that
// need the outcome must wait for the completion.
bool WindowManagerService::perform(WindowAction action, WindowTransitionFallbackMode fallbackMode,
                                   ActionCompletion completion)
{
    const double requestedAt = m_scheduler.uptime();
    if (m_onActionRequested)
        m_onActionRequested(action);
    // Any other command ends a sequence of split-cycle steps.
    if (!isSplitCycle(action))
        endSplitCycleSequence();
    diagnose(QStringLiteral("action_requested"), {{QStringLiteral("action"), rawValue(action)}});

    // Shared, because the callbacks of deferred commands hold it after this method has returned.
    const auto delivery = std::make_shared<WindowActionResultDelivery>(
        [handle = weakHandle(), action, completion = std::move(completion)](bool succeeded) {
            WindowManagerService *self = handle.get();
            // Once the service is gone, neither the diagnosis nor the caller's completion runs.
            if (!self)
                return;
            self->diagnose(QStringLiteral("action_finished"),
                           {{QStringLiteral("action"), rawValue(action)},
                            {QStringLiteral("succeeded"), Format::flag(succeeded)},
                            {QStringLiteral("result"), self->m_lastActionDescription.value()}});
            if (completion)
                completion(succeeded);
        });

    bool accepted = false;
    switch (action) {
    case WindowAction::tileColumns:
    case WindowAction::tileRows:
    case WindowAction::tileGrid:
    case WindowAction::tileMainLeft:
    case WindowAction::tileMainRight:
        // Done once the tiling is accepted or refused, not when its animation ends.
        accepted = m_tiling->tileWindows(action, requestedAt);
        break;
    case WindowAction::nextDisplay:
    case WindowAction::previousDisplay:
        // With the result deferred, the finishSubmission() at the end delivers nothing and the
        // callback alone reports the outcome.
        delivery->deferResult();
        accepted = moveFocusedWindowToDisplay(action == WindowAction::nextDisplay ? 1 : -1, fallbackMode, requestedAt,
                                              [delivery](bool succeeded) { delivery->finish(succeeded); });
        break;
    case WindowAction::hideAll:
        accepted = toggleHideAll();
        break;
    case WindowAction::hideOthers:
        accepted = toggleHideOthers();
        break;
    default: {
        // The fixed layouts and the split cycles: one window into place.
        std::optional<AXElement> target = activePlacementTarget();
        // The window in flight goes before the focused one, which is looked up only when there is
        // none.
        if (!target)
            target = focusedWindow();
        if (!target) {
            // Must run before finish(), since the action_finished diagnosis reads the description
            // that the rejection sets. The pending split-cycle state is cleared here because a
            // split-cycle action skipped endSplitCycleSequence() above.
            rejectWithoutWindow(requestedAt);
            m_pendingSplitCycleIntent.cancel();
            m_pendingSplitCycleElement.reset();
            delivery->finish(false);
            return false;
        }
        delivery->deferResult();
        // The outer delivery is already deferred, so this inner one tracks whether
        // applyPlacement() defers in turn. If it doesn't, finishSubmission() passes the answer
        // outward at once: a refused placement delivers false through both.
        const auto placement =
            std::make_shared<WindowActionResultDelivery>([delivery](bool succeeded) { delivery->finish(succeeded); });
        accepted = applyPlacement(action, *target, fallbackMode, std::nullopt, std::nullopt, requestedAt, std::nullopt,
                                  std::nullopt, placement);
        // Unless the placement deferred it to its transition's end, the answer is final.
        placement->finishSubmission(accepted);
        break;
    }
    }
    delivery->finishSubmission(accepted);
    return accepted;
}

// A refused command still begins a transition and reports it finished as immediate, with the
// reason. The result is always false, so callers can return it directly.
bool WindowManagerService::rejectCommand(WindowAnimationFailureReason reason, const QString &message,
                                         double requestedAt)
{
    m_lastActionDescription = message;
    const WindowTransitionIdentifier transition = beginTransition(std::nullopt);
    reportTransitionFinished(transition, requestedAt, WindowTransitionAnimationOutcome::immediate(reason),
                             FinishedTransition{});
    return false;
}

bool WindowManagerService::rejectWithoutWindow(double requestedAt)
{
    // A missing permission is reported as such instead of as a missing window, since the two need
    // different messages.
    return m_interactionBackend.accessibilityGranted()
        ? rejectCommand(WindowAnimationFailureReason::noFocusedWindow, QStringLiteral("No focused window"), requestedAt)
        : rejectCommand(WindowAnimationFailureReason::accessibilityDenied,
                        QStringLiteral("Accessibility permission required"), requestedAt);
}

// Clears the recorded progress as well as the pending step, so the next split cycle finds nothing
// of the earlier sequence to continue from.
void WindowManagerService::endSplitCycleSequence()
{
    m_splitCycleProgress.reset();
    m_pendingSplitCycleIntent.cancel();
    m_pendingSplitCycleElement.reset();
}

} // namespace Vorazar
