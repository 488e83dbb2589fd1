// Display moves: part of WindowManagerService. The focused window goes to the next or previous
// display of a fixed left-to-right cycle, at the same relative place in the usable area and never
// larger. A running tiling takes the request over; a proxy of the same window still preparing
// takes the new target when its stages cover it; otherwise a new transition moves the window.

#include "Core/Windows/WindowManagerService.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/WindowActionResultDelivery.h"
#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"
#include "Core/Windows/WindowRestoreFramePolicy.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/Animations/WindowAnimationDestinationPolicy.h"
#include "Features/Animations/WindowProxyPreparationTarget.h"
#include "Shared/Format.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

using Platform::AXElement;
using Reason = WindowAnimationFailureReason;

namespace {

QString movedDescription(int offset)
{
    return offset > 0 ? QStringLiteral("Moved to next display") : QStringLiteral("Moved to previous display");
}

} // namespace

// Picks the window and hands the work to moveWindowPlacementToDisplay. The active placement target
// comes before the focused window. The return value says whether the request was accepted; how the
// move ended reaches the caller through `completion`.
bool WindowManagerService::moveFocusedWindowToDisplay(int offset, WindowTransitionFallbackMode fallbackMode,
                                                      std::optional<double> requestedAt, ActionCompletion completion)
{
    const double requestTime = requestedAt ? *requestedAt : m_scheduler.uptime();
    std::optional<AXElement> window = activePlacementTarget();
    if (!window)
        window = focusedWindow();
    if (!window) {
        // No delivery exists yet on this path, so the completion is called directly. It may be
        // empty, hence the test.
        rejectWithoutWindow(requestTime);
        if (completion)
            completion(false);
        return false;
    }
    // Shared, because both the retry closure and the transition's completion keep hold of it after
    // this call has returned.
    const auto result = std::make_shared<WindowActionResultDelivery>(std::move(completion));
    const bool accepted = moveWindowPlacementToDisplay(*window, offset, fallbackMode, requestTime, result);
    result->finishSubmission(accepted);
    return accepted;
}

bool WindowManagerService::moveWindowPlacementToDisplay(AXElement window, int offset,
                                                        WindowTransitionFallbackMode fallbackMode,
                                                        std::optional<double> requestedAt,
                                                        std::shared_ptr<WindowActionResultDelivery> result)
{
    // Dropped before anything can refuse the request, so even a move that is rejected below ends a
    // pending split cycle.
    m_pendingSplitCycleIntent.cancel();
    m_pendingSplitCycleElement.reset();
    const double requestTime = requestedAt ? *requestedAt : m_scheduler.uptime();

    // While a tiling animation owns the screen its stage takes the request over and retries it,
    // with this request's time, when it is done.
    const auto retry = [handle = weakHandle(), window, offset, fallbackMode, requestTime, result] {
        // The service may be gone by the time the retry runs. The caller still gets its answer, a
        // failure.
        WindowManagerService *self = handle.get();
        if (!self) {
            result->finish(false);
            return;
        }
        // The retry runs this whole method again, so displays and frames are read afresh. It gets
        // a delivery of its own, which passes its outcome on to the first one: that one has
        // already had its submission finished by the original call.
        const auto retried =
            std::make_shared<WindowActionResultDelivery>([result](bool succeeded) { result->finish(succeeded); });
        retried->finishSubmission(
            self->moveWindowPlacementToDisplay(window, offset, fallbackMode, requestTime, retried));
    };
    // The first closure fails the request if the stage gives it up, the second runs it again.
    // Nothing has been measured or interrupted at this point, so a request taken over here leaves
    // no state behind to undo.
    if (m_tiling->deferTilingSuccessor(
            requestTime, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("selection_or_stage_unavailable"), [result] { result->finish(false); }, retry)) {
        // Accepted but not yet done: the outcome comes later through one of the two closures.
        result->deferResult();
        return true;
    }

    // The cycle, recomputed on every request.
    const QList<Platform::Screen> screens = m_screenGeometry.screens();
    QList<Rect> cocoaFrames;
    for (const Platform::Screen &screen : screens)
        cocoaFrames << screen.frame;
    // Entries are indices into `screens`, which holds because cocoaFrames was filled in the same
    // order. The source lookup and the choice of the target display below both depend on it.
    const QList<qsizetype> cycle = WindowAnimationDestinationPolicy::displayCycleOrder(cocoaFrames);
    if (cycle.size() < 2)
        return rejectCommand(Reason::layoutUnresolved, QStringLiteral("Only one display connected"), requestTime);

    // Where the window is: for the window still animating, as the window server shows it.
    const bool sameWindow = m_frameAnimation->element() == window;
    std::optional<Rect> observed;
    if (const std::optional<std::uint32_t> animatedWindowID = m_frameAnimation->windowID();
        sameWindow && animatedWindowID) {
        // The window server lookup needs both the animated window's number and its process. If
        // either is missing, or no entry matches, `observed` stays empty and the accessibility
        // frame is read instead.
        if (const std::optional<std::int32_t> pid = AccessibilityElement(m_accessibility, window).processIdentifier()) {
            if (const std::optional<CGWindowListEntry> entry =
                    CGWindowListEntry::window(m_windowServer, *animatedWindowID, *pid))
                observed = entry->frame;
        }
    }
    if (!observed)
        observed = windowFrame(window);
    if (!observed)
        return rejectCommand(Reason::layoutUnresolved, QStringLiteral("Could not read window frame"), requestTime);

    // A window still moving is placed from where it is heading.
    const std::shared_ptr<WindowProxyPreparationTarget> &preparingProxyTarget =
        m_proxyTransition->preparingProxyTarget();
    // Null unless the proxy belongs to this window and still accepts updates; later tests of
    // `preparing` stand for all of that. The copied pointer also keeps the target alive for the
    // rest of the call.
    const std::shared_ptr<WindowProxyPreparationTarget> preparing =
        sameWindow && preparingProxyTarget && preparingProxyTarget->acceptsUpdates() ? preparingProxyTarget : nullptr;
    std::optional<Rect> pendingDestination;
    // A preparing proxy's target goes before the slot's destination. For another window the value
    // stays empty, so an unrelated animation has no say in where this one is placed.
    if (sameWindow)
        pendingDestination = preparing ? std::optional(preparing->target()) : m_frameAnimation->destinationFrame();
    Rect source = WindowAnimationDestinationPolicy::displayMoveSource(*observed, pendingDestination, sameWindow);

    std::optional<Platform::Screen> sourceScreen;
    if (sameWindow && pendingDestination) {
        // The display is taken from the destination rather than from the spot on screen. With
        // displays A, B and C, a second request made while the window is still travelling from A
        // to B counts from B and goes to C.
        sourceScreen = m_screenGeometry.screenContainingCenterOf(source);
    } else {
        // The window number is passed as a function, so its lookup is left to screenForWindow
        // instead of being paid for up front.
        sourceScreen = m_screenGeometry.screenForWindow([&] { return windowIdentifier(window, *observed); }, *observed);
    }
    // -1 stands for both an unresolved display and one that is not in the list read above. A
    // display absent from the cycle gives -1 in the next step too, so one test covers all three.
    const qsizetype sourceIndex = sourceScreen ? screens.indexOf(*sourceScreen) : -1;
    const qsizetype sourcePosition = sourceIndex < 0 ? -1 : cycle.indexOf(sourceIndex);
    if (sourcePosition < 0)
        return rejectCommand(Reason::displayUnavailable, QStringLiteral("Could not resolve source display"),
                             requestTime);
    const qsizetype count = cycle.size();
    // The remainder takes the sign of `offset` in C++, so `count` is added before the second one.
    // With three displays, position 0 and offset -1 give (0 - 1 + 3) % 3 = 2, the last display;
    // offset -4 leaves the same remainder and ends there too.
    const qsizetype targetPosition = (sourcePosition + (offset % count) + count) % count;
    const Platform::Screen &targetScreen = screens[cycle[targetPosition]];

    // Both usable areas are converted to accessibility space, the space of the window frames they
    // are combined with. The source screen is present here, since a valid position was found for
    // it.
    const Rect sourceArea = m_screenGeometry.accessibilityRect(m_screenGeometry.placementFrame(*sourceScreen));
    const Rect targetArea = m_screenGeometry.accessibilityRect(m_screenGeometry.placementFrame(targetScreen));

    // A window whose drag-away restore is still running keeps the size being given back.
    for (const DragRestoreInFlight &restore : std::as_const(m_dragRestoresInFlight)) {
        // Judged before takeDragRestore is called for this window below. The target is computed
        // from the size being given back, not from whatever size the window has halfway through
        // the restore.
        if (restore.owned && restore.element == window) {
            source = WindowRestoreFramePolicy::frameRestoringKeepingTopCenter(restore.size, source);
            break;
        }
    }

    const Rect target = WindowAnimationDestinationPolicy::displayMoveTarget(source, sourceArea, targetArea,
                                                                            m_preferences.snapGap.value());

    // A proxy of this window still preparing takes the new target when its stages cover it.
    if (preparing
        && preparing->canAcceptReplacement(true, m_preferences.windowAnimationsEnabled.value(),
                                           m_interactionBackend.reduceMotion(), false)
        && preparing->coversDisplayMove(target, proxyCoverageDisplays(), m_screenGeometry.primaryHeight())) {
        // The transition already preparing carries the window to the new target. No new one
        // begins, and the restore record and the raise further down are not reached.
        preparing->update(target, std::nullopt, std::nullopt);
        // The slot has to learn the same destination, because the next request may read it from
        // there once the proxy no longer accepts updates.
        m_frameAnimation->retarget(m_screenGeometry, target, ScreenGeometry::displayID(targetScreen));
        const std::optional<WindowTransitionIdentifier> joined = m_frameAnimation->transition();
        m_lastActionDescription = movedDescription(offset);
        diagnose(QStringLiteral("preparation_retargeted"),
                 {{QStringLiteral("action"),
                   rawValue(offset > 0 ? WindowAction::nextDisplay : WindowAction::previousDisplay)},
                  {QStringLiteral("joined_transition_id"), joined ? uuidText(joined->id) : QStringLiteral("unknown")},
                  {QStringLiteral("target_frame"), IssueDemoEvent::describe(target)}});
        return true;
    }

    // The refusals above return before this point, so a rejected request leaves a running
    // animation as it was. From here on the old movement is stopped and the new one must be
    // submitted.
    const std::optional<AnimationInterruption> interruption = interruptFrameAnimation(window);
    // An interrupted window starts from the frame the interruption reports; `observed` was read
    // earlier and may be behind it.
    const Rect start = interruption ? interruption->frame : *observed;
    const WindowTransitionIdentifier transition =
        beginTransition(interruption ? interruption->transition : std::nullopt);
    takeDragRestore(window, std::nullopt);

    const std::optional<QUuid> interrupted =
        interruption && interruption->transition ? std::optional(interruption->transition->id) : std::nullopt;
    // The window number is looked up just when a record could matter: some size is remembered, or
    // the interrupted transition has a record still pending that this move has to carry on.
    if (!m_restoreSizes.isEmpty() || (interrupted && m_pendingRestoreRecords.contains(*interrupted))) {
        const std::optional<std::uint32_t> windowID =
            interruption && interruption->windowID ? interruption->windowID : windowIdentifier(window, start);
        // Without a number there is nothing to file the record under. The move itself goes ahead
        // all the same.
        if (windowID)
            registerDisplayMoveRestoreRecord(transition.id, *windowID, start, target, interrupted);
    }

    // Reduced to a flag for the closure, which uses it to skip raising the window when the
    // interrupted movement left a reservation.
    const bool heldReservation = interruption && interruption->retargetReservation;
    const auto finishDisplayMove = [handle = weakHandle(), window, offset, start, target, heldReservation,
                                    result](bool succeeded) {
        WindowManagerService *self = handle.get();
        if (!self) {
            result->finish(false);
            return;
        }
        // A failed move neither raises the window nor changes the status text, but it is still
        // logged and reported to the caller.
        if (succeeded) {
            if (!heldReservation)
                self->raiseAfterMove(window);
            self->m_lastActionDescription = movedDescription(offset);
        }
        self->diagnose(QStringLiteral("display_move_finished"),
                       {{QStringLiteral("offset"), QString::number(offset)},
                        {QStringLiteral("succeeded"), Format::flag(succeeded)},
                        {QStringLiteral("start_frame"), IssueDemoEvent::describe(start)},
                        {QStringLiteral("target_frame"), IssueDemoEvent::describe(target)}});
        result->finish(succeeded);
    };

    FrameTransitionRequest request;
    request.start = start;
    request.target = target;
    request.element = window;
    request.transition = transition;
    request.requestedAt = requestTime;
    request.isExplicitDisplayMove = true;
    request.preferredWindowID = interruption ? interruption->windowID : std::nullopt;
    request.retargetReservation = interruption ? interruption->retargetReservation : std::nullopt;
    // True just when something was interrupted before its handoff had completed; a fresh move, or
    // one after a completed handoff, does not ask for it.
    request.requiresSerializedCommit = interruption && !interruption->completedHandoff;
    request.allowsWindowProxy = true;
    request.fallbackMode = fallbackMode;
    // `*result` stays valid for the call because this method and the closure both own the
    // delivery.
    return submitCommandTransition(std::move(request), finishDisplayMove, *result, interruption);
}

} // namespace Vorazar
