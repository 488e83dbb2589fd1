// The tiling successor: part of WindowTilingCoordinator. A request that arrives while a tiling is
// live (a layout, a display move, another tiling, or a retry the tiling run asks for) is not
// performed at once: it reserves the live stage, stops the tiling, waits until it drained, reads
// where the windows are and then carries the stage on, or reveals and retires it, before it
// starts the request. Every step is the event "tiling_successor_handoff" with its "phase".
//
// The newest successor owns the reserved stage (TilingInterruptionReservation::owner); an older
// one finds itself no longer current at its next check and leaves the stage alone.

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/Tiling/WindowIDLists.h"
#include "Core/Windows/Tiling/WindowTilingHost.h"
#include "Core/Windows/Tiling/WindowTilingPublication.h"
#include "Core/Windows/Tiling/WindowTilingReport.h"
#include "Core/Windows/WindowDisplayReturn.h"
#include "Features/Animations/WindowTransitionPolicy.h"
#include "Features/TilingAnimation/WindowTilingInterruptionSequence.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Features/TilingAnimation/WindowTilingSuccessorHandoff.h"
#include "Features/TilingAnimation/WindowTilingSurvivorHandoff.h"
#include "Shared/Format.h"
#include "Shared/ReadyTask.h"
#include "Shared/Scheduler.h"

#include <algorithm>

namespace Vorazar {

namespace {

using Item = WindowTilingAnimationController::Item;
using Details = QMap<QString, QString>;

// A stage moves onto where the windows settled this fast before it is revealed.
constexpr double settleDuration = 0.06;

// Writes the sources alone, since a settled item has the same frame as source and destination. Two
// items give a text such as "x=0.0,y=25.0,w=800.0,h=600.0;x=800.0,y=25.0,w=800.0,h=600.0"; no
// items give an empty one.
QString framesText(const QList<Item> &items)
{
    QStringList parts;
    for (const Item &item : items) {
        parts << QString::asprintf("x=%.1f,y=%.1f,w=%.1f,h=%.1f", item.source.minX(), item.source.minY(),
                                   item.source.width(), item.source.height());
    }
    return parts.join(QLatin1Char(';'));
}

// Stands in for the reveal when there is no stage, where the step still has to return a task that
// can be awaited.
QCoro::Task<> nothing() { co_return; }

} // namespace

// What one successor holds for its whole life, and what it finds on the way.
struct WindowTilingCoordinator::TilingSuccessor {
    // Identifies this successor both to the frame animation and in the reservation. A newer
    // successor brings its own, which is how this one finds that it was replaced.
    QUuid owner;
    // As they stood when the request was queued.
    std::shared_ptr<TilingInterruptionReservation> reservation;
    // Kept beside the reservation because the reservation's owner can change hands while this
    // successor still waits.
    std::shared_ptr<WindowTilingStage> stage;
    // Absent when the frame animation had no task at queueing time.
    std::optional<Completion<>> predecessor;
    WindowTransitionIdentifier transition;
    double requestedAt = 0;
    // Present when the request is a tiling to be tried again. Without it the stage is not carried,
    // no survivors are proved after the drain, and runSuccessor calls the operation instead of
    // tileWindows.
    std::optional<WindowAction> retryingTilingAction;
    // Survivors the caller had already established. They are not taken on trust: the windows found
    // after the drain, and again before a cold start, are compared with them.
    std::optional<QList<std::uint32_t>> provedSurvivorWindowIDs;
    std::optional<QList<WindowDescriptor>> retainingParticipants;
    QList<WindowDescriptor> previousParticipants;
    TilingDisplayBinding displayBinding;
    bool retriesCurrentTransition = false;
    Details handoffDetails;
    // Called when the request is given up before runSuccessor started it, so the caller learns
    // that its operation will not run.
    std::function<void()> onDiscard;
    std::function<void()> operation;
    std::stop_token token;

    // Proved after the drain, with the stage at hand. When present, they replace
    // previousParticipants as the windows to read and to carry.
    std::optional<RemovalSurvivors> removalSurvivors;
    QList<WindowDescriptor> participants;
    // One entry for each participant whose frame could be read, so it may be shorter than
    // participants; canCarryTilingStage refuses it then.
    QList<Item> settledItems;
    bool published = false;
    bool carried = false;
    // Proved once more without the stage, for a request that starts afresh; runSuccessor uses them
    // when the stage was not carried.
    std::optional<RemovalSurvivors> coldSurvivors;
    bool ran = false;

    // Not stopped, still the current frame animation on the displays under its windows, and the
    // master switch on.
    bool current(const WindowTilingCoordinator *coordinator) const
    {
        // The null test comes first, so callers may pass the result of a handle whose coordinator
        // is gone.
        return coordinator && !token.stop_requested()
            && coordinator->m_frameAnimation.isCurrentOn(owner, coordinator->m_screenGeometry)
            && coordinator->m_host.masterEnabled();
    }
    // The check after() takes: the successor is still current.
    auto staysCurrent() const
    {
        // Captures this, so it may be used just as long as the successor lives; the coroutines
        // that pass it on hold the shared pointer while they wait.
        return [this](const WindowTilingCoordinator &coordinator) { return current(&coordinator); };
    }
    // The same test as current(), but with copies of the handle, owner and token in place of this,
    // so that the function can outlive the successor it was taken from.
    std::function<bool()> currency(WeakHandle handle) const
    {
        return [handle, owner = owner, token = token] {
            const WindowTilingCoordinator *coordinator = handle.get();
            return coordinator && !token.stop_requested()
                && coordinator->m_frameAnimation.isCurrentOn(owner, coordinator->m_screenGeometry)
                && coordinator->m_host.masterEnabled();
        };
    }
    void record(WindowTilingCoordinator *coordinator, const QString &phase, const Details &added) const
    {
        Details details = handoffDetails;
        // Inserting a map replaces the values of keys already there, so a phase can override a
        // common detail: "mode" starts as "drained_rebuild" and becomes "exact_retarget" when a
        // stage is carried that way.
        details.insert(added);
        details.insert(QStringLiteral("phase"), phase);
        coordinator->m_host.diagnose(QStringLiteral("tiling_successor_handoff"), details);
    }
    // Asks isCurrent and not isCurrentOn, so the record can tell a successor that was replaced
    // from one that is still the owner but lost a display.
    QString ownership(const WindowTilingCoordinator *coordinator) const
    {
        return Format::flag(coordinator && coordinator->m_frameAnimation.isCurrent(owner));
    }

    // The windows it took over, each read where it stands now; each one's tile is the last frame
    // asked of it (by this successor, or by the run before, handed over with its windows).
    QList<WindowReportedFrame> readWindows(WindowTilingCoordinator *coordinator) const
    {
        return coordinator->readWindows(transition.id, previousParticipants);
    }
    // The stage reserved at queueing time is closed while this successor still owns it.
    void releaseReservation(WindowTilingCoordinator *coordinator) const
    {
        // A newer successor that took over the same reservation has written its own owner into it,
        // and carryStage writes a fresh one after adopting the stage. In both cases the stage is
        // in use elsewhere and closing it here would take it away.
        if (!reservation || reservation->owner != owner)
            return;
        if (reservation->stage)
            reservation->stage->close();
        // The coordinator may hold a different reservation by now, made for a newer stage, which
        // must stay; hence the comparison of the pointers.
        if (coordinator && coordinator->m_tilingInterruptionReservation == reservation)
            coordinator->m_tilingInterruptionReservation.reset();
    }
    // Ends the successor without starting its request. This works without a coordinator too: then
    // there is nothing to report, but the stage is still released and the caller is still told.
    void abandon(WindowTilingCoordinator *coordinator) const
    {
        if (coordinator) {
            if (coordinator->m_frameAnimation.isCurrent(owner)
                && coordinator->m_frameAnimation.lostADisplay(coordinator->m_screenGeometry)) {
                // Not awaited: the coroutine has its own copies of the windows and the transition,
                // and reports and finishes the animation itself when it is through. That is why
                // this branch does neither.
                endOnLiveDisplays(coordinator->weakHandle(), previousParticipants, transition, requestedAt, owner);
            } else {
                coordinator->m_host.reportTransitionEnded(transition, requestedAt, std::nullopt, std::nullopt,
                                                          std::nullopt, std::nullopt, readWindows(coordinator));
                coordinator->m_frameAnimation.finish(owner);
            }
        }
        releaseReservation(coordinator);
        if (onDiscard)
            onDiscard();
    }
    // Ended on a display change: the windows it took over are left on a display, as every road
    // leaves them (WindowDisplayReturn), unless another run took one on meanwhile; then reported.
    // Its report names each window as a tiling's does, so each is followed as a single move is:
    // its tile is what the writes last asked of it (the successor's own, else the run's before,
    // handed over with its windows); a window nothing was asked of has its read for a tile.
    static QCoro::Task<> endOnLiveDisplays(WeakHandle handle, QList<WindowDescriptor> windows,
                                           WindowTransitionIdentifier transition, double requestedAt, QUuid owner)
    {
        // The four lists run parallel, so a window is added to all of them or to none.
        QList<Platform::AXElement> elements;
        QList<std::optional<Rect>> starts;
        QList<Rect> tiles;
        QList<std::optional<Rect>> observed;
        for (const WindowDescriptor &window : std::as_const(windows)) {
            // Fetched anew for each window, because the coordinator can go away during the wait at
            // the end of the previous turn.
            WindowTilingCoordinator *coordinator = handle.get();
            if (!coordinator)
                co_return;
            if (!window.element)
                continue;
            const auto back = [handle, element = *window.element, start = window.frame,
                               owner](const Rect &observed) -> std::optional<Rect> {
                const WindowTilingCoordinator *coordinator = handle.get();
                // Asked when the frame is about to be chosen and not once before the loop, since
                // another run may take the window while this one waits for the others.
                if (!coordinator || !coordinator->m_host.masterEnabled()
                    || coordinator->m_frameAnimation.lastRunOf(element) != owner)
                    return std::nullopt;
                return coordinator->m_screenGeometry.broughtBackOnto(observed, start, std::nullopt);
            };
            const std::shared_ptr<WindowAccessibilityExecutor> executor = coordinator->m_compositorAccessibility;
            const std::shared_ptr<WindowFrameWriteLedger> ledger = coordinator->m_frameAnimation.ledger();
            auto leaving = WindowDisplayReturn::leaveOnADisplay(coordinator->m_scheduler, ledger, executor,
                                                                executor->target(*window.element, window.windowID),
                                                                back, {}, transition.id);
            const auto [alive, left] = co_await handle.after(leaving);
            // When the coordinator is gone, the continue leads to the check at the top of the
            // loop, or after the last window to the one behind it, and both end the work.
            if (!alive || !left.observed)
                continue;
            // Asked under this transition's ID, which also covers the frames asked by the run
            // before, as deferTilingSuccessor handed its ledger entries over.
            const QList<Rect> asked = ledger->asked(transition.id, *window.element).frames;
            elements << *window.element;
            starts << window.frame;
            // The frame that brought the window back comes first, as it is the newest. With none,
            // and A and then B asked of the window, the tile is B; with nothing asked, it is the
            // observed frame.
            tiles << (left.back ? *left.back : asked.isEmpty() ? *left.observed : asked.last());
            observed << left.standing();
        }
        if (WindowTilingCoordinator *coordinator = handle.get()) {
            coordinator->m_host.reportTransitionEnded(
                transition, requestedAt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                WindowTilingReport::reportedFrames(elements, starts, tiles, observed));
            coordinator->m_frameAnimation.finish(owner);
        }
    }
    // The run before never ended: reported failed with what it waited for.
    void failAtDeadline(WindowTilingCoordinator *coordinator, double deadline) const
    {
        const WindowAnimationFailureReason reason = WindowAnimationFailureReason::predecessorTimeout;
        coordinator->logWaitDeadline(reason, deadline, transition);
        WindowFinishedTransition finished;
        // The windows are read before finish() gives up the animation, so the report shows them as
        // this successor leaves them.
        finished.windows = readWindows(coordinator);
        coordinator->m_host.reportTransitionFinished(transition, requestedAt,
                                                     WindowTransitionAnimationOutcome::immediate(reason), finished);
        coordinator->m_frameAnimation.finish(owner);
        releaseReservation(coordinator);
        if (onDiscard)
            onDiscard();
    }
    void finish(WindowTilingCoordinator *coordinator) const
    {
        releaseReservation(coordinator);
        // Once ran is set, the request has been started and its result is its own affair; telling
        // the caller that it was discarded would then be wrong.
        if (!ran && onDiscard)
            onDiscard();
    }

    static WindowTilingSuccessorHandoff::Steps steps(WeakHandle handle, std::shared_ptr<TilingSuccessor> successor);
};

// Returns false without touching anything when no tiling is live: neither callback is called, and
// the caller goes on with the request itself. On true the request is queued, and either it is
// started later or onDiscard is called.
bool WindowTilingCoordinator::deferTilingSuccessor(double requestedAt,
                                                   std::optional<WindowTransitionIdentifier> requestedTransition,
                                                   std::optional<WindowAction> retryingTilingAction,
                                                   std::optional<QList<std::uint32_t>> provedSurvivorWindowIDs,
                                                   std::optional<QList<WindowDescriptor>> retainingParticipants,
                                                   const QString &reason, std::function<void()> onDiscard,
                                                   std::function<void()> operation)
{
    if (!m_isTilingAnimation)
        return false;

    auto successor = std::make_shared<TilingSuccessor>();
    // The old task, its completion and its transition are all taken here, because
    // becomeCurrentTiling and the new m_tilingRunEnded below put the successor's in their place.
    const std::optional<std::stop_source> predecessorTask = m_frameAnimation.task();
    successor->predecessor = predecessorTask ? m_tilingRunEnded : std::nullopt;
    const std::optional<WindowTransitionIdentifier> previous = m_frameAnimation.transition();
    if (m_activeTilingParticipants)
        successor->previousParticipants = m_activeTilingParticipants->second;
    // May give nothing although a stage is still reserved: an older successor can be waiting with
    // it, and then m_tilingInterruptionReservation still holds it.
    const std::shared_ptr<WindowTilingStage> reserved = m_tilingAnimation->reserveForInterruption();

    // A request that brings the ID of the running transition is a retry of it. It stays on the
    // display the tiling was on, while any other request goes to the focused one.
    successor->retriesCurrentTransition = requestedTransition && previous && requestedTransition->id == previous->id;
    if (successor->retriesCurrentTransition) {
        successor->displayBinding = m_activeTilingParticipants
            ? TilingDisplayBinding::original(m_activeTilingParticipants->first)
            : TilingDisplayBinding::unavailable();
    } else {
        successor->displayBinding = TilingDisplayBinding::focused();
    }
    // A retry goes on under the same transition, so marking that one superseded would mark the
    // retry itself.
    if (previous && !successor->retriesCurrentTransition)
        m_host.markSuperseded(previous->id);
    const std::optional<WindowTransitionIdentifier> replacement =
        WindowTilingSuccessorHandoff::replacementTransition(requestedTransition, previous);
    // The handoff may name a transition to go on with; if it names none, a new one is begun as the
    // follower of the previous.
    successor->transition = replacement ? *replacement : m_host.beginTransition(previous);
    // The windows are the successor's now, and so is what the run before asked of them: a write
    // of it a stopped window manager holds may still land.
    if (previous)
        m_frameAnimation.ledger()->handOver(previous->id, successor->transition.id);

    successor->owner = QUuid::createUuid();
    // A new stage gets a new reservation object, and an older successor keeps its own and closes
    // that stage itself. Without a new stage the existing object stays and just its owner changes
    // below, which tells the older successor to leave the stage alone.
    if (reserved)
        m_tilingInterruptionReservation = std::make_shared<TilingInterruptionReservation>(reserved, QUuid());
    if (m_tilingInterruptionReservation) {
        m_tilingInterruptionReservation->owner = successor->owner;
        successor->reservation = m_tilingInterruptionReservation;
        successor->stage = m_tilingInterruptionReservation->stage;
    }
    successor->requestedAt = requestedAt;
    successor->retryingTilingAction = retryingTilingAction;
    successor->provedSurvivorWindowIDs = std::move(provedSurvivorWindowIDs);
    successor->retainingParticipants = std::move(retainingParticipants);
    successor->onDiscard = std::move(onDiscard);
    successor->operation = std::move(operation);
    // Fixed when the request is queued and repeated in each record of this successor, so the
    // phases of one handoff can be matched by transition and stage.
    successor->handoffDetails = {
        {QStringLiteral("transition_id"), uuidText(successor->transition.id)},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("stage_id"),
         successor->stage ? uuidText(successor->stage->diagnosticIdentifier()) : QStringLiteral("none")},
        {QStringLiteral("stage_present"), Format::flag(successor->stage != nullptr)},
        {QStringLiteral("mode"), QStringLiteral("drained_rebuild")},
        {QStringLiteral("previous_owners"),
         WindowTilingSurvivorHandoff::describeOwners(windowOwnersOf(successor->previousParticipants))},
    };
    successor->record(this, QStringLiteral("queued"), {});

    // The controller froze a stage it handed over; one taken over from an older successor may be
    // moving onto the settled frames meanwhile, so it stops where it is shown.
    if (successor->stage && !reserved)
        successor->stage->freezeForRetarget();
    QList<Rect> starts;
    QList<Platform::AXElement> windows;
    for (const WindowDescriptor &window : std::as_const(successor->previousParticipants)) {
        starts << window.frame;
        if (window.element)
            windows << *window.element;
    }
    successor->token = m_frameAnimation.becomeCurrentTiling(successor->owner, successor->transition, windows);
    // Until it tiles anew, the successor watches the displays under the windows it takes over.
    m_frameAnimation.watchDisplaysUnder(m_screenGeometry, starts, {});
    // Stopped once replaced: a run waiting on its token resumes inside this call, and finds
    // itself no longer current rather than ending the live tiling.
    if (predecessorTask)
        predecessorTask->request_stop();
    // The member and the coroutine hold the same completion. It is set before the coroutine
    // starts, because that runs up to its first wait within this call, and a request queued
    // meanwhile must find this run's end to wait for.
    const Completion<> ended;
    m_tilingRunEnded = ended;
    runTilingSuccessor(weakHandle(), std::move(successor), ended);
    return true;
}

// Drains the old run, proves survivors, reads the frames, checks them against the window server
// and then hands over. The coordinator may be gone after any wait, so the pointer is taken anew
// from the result of each co_await. current() is false for a null pointer, so one test covers both
// a lost coordinator and a lost claim.
QCoro::Task<> WindowTilingCoordinator::runTilingSuccessor(WeakHandle handle, std::shared_ptr<TilingSuccessor> successor,
                                                          Completion<> ended)
{
    WindowTilingCoordinator *coordinator = handle.get();
    if (!coordinator) {
        // The guard that resolves this completion is not built yet at this point, so it is
        // resolved by hand; otherwise a later run would wait for an end that does not come.
        ended.resolve();
        co_return;
    }
    TilingSuccessor &s = *successor;
    Scheduler &scheduler = coordinator->m_scheduler;
    // A span and not a point in time. The wait takes it as it is, while the ending guard gets it
    // added to the uptime: with an uptime of 100 and a span of 2, its limit is 102.
    const double deadline = WindowTilingInterruptionSequence::waitDeadline(
        WindowTransitionPolicy::clampedDuration(coordinator->m_preferences.windowAnimationDuration.value()));
    // A later successor or tiling waits for this task's end, whichever way it ends, and for its
    // predecessor's.
    const WindowTilingInterruptionSequence::EndingAfterPredecessor ending{scheduler, s.predecessor,
                                                                          scheduler.uptime() + deadline, ended};

    // Drain.
    s.ran = false;
    using Wait = WindowTilingInterruptionSequence::PredecessorWait;
    auto draining = WindowTilingInterruptionSequence::waitForPredecessor(scheduler, s.predecessor, deadline,
                                                                         s.currency(handle), s.token);
    // Read again whether or not it drained: a drain cut short may find the coordinator gone.
    const auto [drainedOwner, drained] = co_await handle.after(draining);
    coordinator = drainedOwner;
    // Reported as a failure just when this successor is still current. One that timed out after it
    // was replaced falls through to the next branch and is abandoned, as the newer one answers for
    // the windows.
    if (drained == Wait::timedOut && s.current(coordinator)) {
        s.record(coordinator, QStringLiteral("after_drain"),
                 {{QStringLiteral("current_owner"), QStringLiteral("true")},
                  {QStringLiteral("cancelled"), QStringLiteral("false")},
                  {QStringLiteral("drained"), QStringLiteral("false")},
                  {QStringLiteral("succeeded"), QStringLiteral("false")}});
        s.failAtDeadline(coordinator, deadline);
        co_return;
    }
    // The wait's own verdict is tested together with a fresh check, since the claim has to hold
    // now and not just when the wait ended.
    if (drained != Wait::current || !s.current(coordinator)) {
        if (coordinator) {
            s.record(coordinator, QStringLiteral("after_drain"),
                     {{QStringLiteral("current_owner"), s.ownership(coordinator)},
                      {QStringLiteral("cancelled"), Format::flag(s.token.stop_requested())},
                      {QStringLiteral("drained"), Format::flag(drained != Wait::timedOut)},
                      {QStringLiteral("succeeded"), QStringLiteral("false")}});
        }
        s.abandon(coordinator);
        co_return;
    }
    s.record(coordinator, QStringLiteral("after_drain"),
             {{QStringLiteral("current_owner"), QStringLiteral("true")},
              {QStringLiteral("cancelled"), QStringLiteral("false")},
              {QStringLiteral("drained"), QStringLiteral("true")}});

    // Removal survivors of a tiling retry.
    const QList<std::uint32_t> previousIDs = windowIDsOf(s.previousParticipants);
    // Worth the proof just for a tiling retry that has a stage to carry or survivors named by the
    // caller. In all other cases the request goes on with the whole previous group.
    if (s.retryingTilingAction && (s.stage || s.provedSurvivorWindowIDs)) {
        auto proving = tilingRemovalSurvivors(handle, s.previousParticipants, s.stage, std::nullopt, std::nullopt,
                                              s.owner, s.token);
        auto proved = co_await handle.after(proving);
        coordinator = proved.owner;
        std::optional<RemovalSurvivors> &found = proved.value;
        // With no IDs from the caller the finding is taken as it is, and may be absent. With IDs,
        // it must also pass survivorHandoffIndices, and every previous window must have an ID;
        // otherwise it is dropped.
        if (!s.provedSurvivorWindowIDs) {
            s.removalSurvivors = std::move(found);
        } else if (found && previousIDs.size() == s.previousParticipants.size()
                   && WindowTilingPreparationRetry::survivorHandoffIndices(previousIDs, s.provedSurvivorWindowIDs,
                                                                           windowIDsOf(found->windows))) {
            s.removalSurvivors = std::move(found);
        }
    }
    if (!s.current(coordinator)) {
        s.abandon(coordinator);
        co_return;
    }
    s.participants = s.removalSurvivors ? s.removalSurvivors->windows : s.previousParticipants;

    // Where the windows are now, one read at a time.
    const std::shared_ptr<WindowAccessibilityExecutor> executor = coordinator->m_compositorAccessibility;
    QStringList missingIdentity;
    QStringList missingSource;
    // A window that cannot be read does not end the loop. It is noted for the record, and the
    // settled items then fall short of the participants.
    for (const WindowDescriptor &window : std::as_const(s.participants)) {
        if (!window.element || !window.windowID) {
            missingIdentity << (window.windowID ? QString::number(*window.windowID) : QStringLiteral("missing_id"));
            continue;
        }
        auto reading = executor->frame(executor->target(*window.element, window.windowID), s.token);
        const auto [owner, frame] = co_await handle.after(reading);
        coordinator = owner;
        if (!s.current(coordinator)) {
            if (coordinator) {
                // The tests follow the conditions of current(). With the token not stopped, the
                // ownership kept and no display lost, the master switch is what remains, so it is
                // the initial value.
                QString sourceReason = QStringLiteral("master_disabled");
                if (s.token.stop_requested())
                    sourceReason = QStringLiteral("cancelled");
                else if (!coordinator->m_frameAnimation.isCurrent(s.owner))
                    sourceReason = QStringLiteral("ownership_lost");
                else if (coordinator->m_frameAnimation.lostADisplay(coordinator->m_screenGeometry))
                    sourceReason = QStringLiteral("display_changed");
                s.record(coordinator, QStringLiteral("after_sources"),
                         {{QStringLiteral("source_reason"), sourceReason},
                          {QStringLiteral("source_window_id"), QString::number(*window.windowID)},
                          {QStringLiteral("observed_source"),
                           frame ? IssueDemoEvent::describe(*frame) : QStringLiteral("missing")},
                          {QStringLiteral("current_owner"), s.ownership(coordinator)},
                          {QStringLiteral("cancelled"), Format::flag(s.token.stop_requested())}});
            }
            s.abandon(coordinator);
            co_return;
        }
        // The same frame serves as source and destination, so that retargeting a stage with these
        // items moves it onto where the windows really are.
        if (frame)
            s.settledItems << Item{*window.windowID, window.processIdentifier, *frame, *frame};
        else
            missingSource << QString::number(*window.windowID);
    }

    // The first owner of an ID is kept: an ID 7 listed under owners 40 and 41 is recorded with 40.
    WindowOwners settledOwners;
    for (const Item &item : std::as_const(s.settledItems))
        if (!settledOwners.contains(item.windowID))
            settledOwners.insert(item.windowID, item.ownerProcessIdentifier);
    // A window without identity outranks an unread frame when both occur; the two ID lists are
    // recorded in either case.
    QString sourceReason = QStringLiteral("sources_read");
    if (!missingIdentity.isEmpty())
        sourceReason = QStringLiteral("source_identity_missing");
    else if (!missingSource.isEmpty())
        sourceReason = QStringLiteral("source_frame_missing");
    const Details sourceDetails{
        {QStringLiteral("expected_count"), QString::number(s.participants.size())},
        {QStringLiteral("settled_count"), QString::number(s.settledItems.size())},
        {QStringLiteral("settled_frames"), framesText(s.settledItems)},
        {QStringLiteral("settled_owners"), WindowTilingSurvivorHandoff::describeOwners(settledOwners)},
        {QStringLiteral("source_reason"), sourceReason},
        {QStringLiteral("missing_identity_ids"), missingIdentity.join(QLatin1Char(','))},
        {QStringLiteral("missing_source_ids"), missingSource.join(QLatin1Char(','))},
    };
    // A copy, because sourceDetails goes into the record after publication as well, where
    // ownership and cancellation are asked again.
    Details before = sourceDetails;
    before.insert(QStringLiteral("current_owner"), QStringLiteral("true"));
    before.insert(QStringLiteral("cancelled"), QStringLiteral("false"));
    s.record(coordinator, QStringLiteral("before_publication"), before);

    // Publication: the window server shows every window where it was read.
    auto snapshot =
        std::make_shared<Details>(Details{{QStringLiteral("publication_reason"), QStringLiteral("not_checked")}});
    // The callback replaces the whole snapshot, so "not_checked" survives in the record just when
    // no snapshot was taken. It is shared because the callback holds on to it during the wait.
    auto verifying = WindowTilingPublication::verifyTilingPublication(
        coordinator->m_scheduler, coordinator->m_windowServer, s.settledItems, s.participants.size(),
        s.currency(handle), [snapshot](WindowTilingPublication::Snapshot taken) { *snapshot = std::move(taken); },
        s.token);
    const auto verified = co_await handle.after(verifying);
    s.published = verified.value;
    coordinator = verified.owner;
    // Windows can be closed, minimized or brought back during the reads and the verification, so
    // the proof is repeated. It must give the same IDs in the same order and the same minimized
    // set: 3, 5 followed by 5, 3 turns published to false.
    if (s.published && s.removalSurvivors) {
        auto reproving = tilingRemovalSurvivors(handle, s.previousParticipants, s.stage, std::nullopt, std::nullopt,
                                                s.owner, s.token);
        const auto reproved = co_await handle.after(reproving);
        coordinator = reproved.owner;
        const std::optional<RemovalSurvivors> &again = reproved.value;
        s.published = again && windowIDsOf(again->windows) == windowIDsOf(s.participants)
            && again->minimizedIDs == s.removalSurvivors->minimizedIDs;
        snapshot->insert(QStringLiteral("participant_removal_verified"), Format::flag(s.published));
        snapshot->insert(QStringLiteral("minimized_window_ids"),
                         WindowTilingStage::ascendingText(s.removalSurvivors->minimizedIDs));
    }
    // Tested apart from current(), because the record below needs the host. The phase is thus
    // recorded even when the claim was lost meanwhile, and the abandon follows after it.
    if (!coordinator) {
        s.abandon(coordinator);
        co_return;
    }
    Details after = *snapshot;
    after.insert(sourceDetails);
    after.insert(QStringLiteral("published"), Format::flag(s.published));
    after.insert(QStringLiteral("current_owner"), s.ownership(coordinator));
    after.insert(QStringLiteral("cancelled"), Format::flag(s.token.stop_requested()));
    after.insert(QStringLiteral("master_enabled"), Format::flag(coordinator->m_host.masterEnabled()));
    // A plan and not a result: a published successor may still have its stage carried on, which
    // the "carry_stage" phase then records.
    after.insert(QStringLiteral("planned_retirement"),
                 s.published ? QStringLiteral("carry_check_then_reveal") : QStringLiteral("retire_without_reveal"));
    s.record(coordinator, QStringLiteral("after_publication"), after);
    if (!s.current(coordinator)) {
        s.abandon(coordinator);
        co_return;
    }

    // The steps fill in both values during the handoff, and runSuccessor reads them to choose the
    // windows.
    s.carried = false;
    s.coldSurvivors.reset();
    auto handing = WindowTilingSuccessorHandoff::run(s.published, TilingSuccessor::steps(handle, successor));
    const auto [handedOwner, handedOver] = co_await handle.after(handing);
    coordinator = handedOwner;
    // An abandoned handoff still has to be reported by this successor. In the other case the
    // request answers for the transition, and finish() just releases what is left, calling
    // onDiscard if the request was not started.
    if (handedOver == WindowTilingSuccessorHandoff::Ending::abandoned)
        s.abandon(coordinator);
    else
        s.finish(coordinator);
}

// The closures share the successor and reach the coordinator through the handle, so they stay
// valid when runTilingSuccessor has moved on. WindowTilingSuccessorHandoff::run calls them; what
// one finds, such as carried or coldSurvivors, reaches the next through the successor.
WindowTilingSuccessorHandoff::Steps
WindowTilingCoordinator::TilingSuccessor::steps(WeakHandle handle, std::shared_ptr<TilingSuccessor> successor)
{
    WindowTilingSuccessorHandoff::Steps steps;
    steps.isCurrent = successor->currency(handle);

    steps.carryStage = [handle, successor] {
        WindowTilingCoordinator *coordinator = handle.get();
        TilingSuccessor &s = *successor;
        if (!coordinator || !s.retryingTilingAction || !s.reservation)
            return false;
        // Two ways to lose the stage: a newer successor took over this reservation and changed its
        // owner, or a newer stage put another reservation in its place.
        if (s.reservation->owner != s.owner || coordinator->m_tilingInterruptionReservation != s.reservation)
            return false;
        const QSet<std::uint32_t> minimized =
            s.removalSurvivors ? s.removalSurvivors->minimizedIDs : QSet<std::uint32_t>{};
        // Decides without changing the stage's ownership, so a refusal here leaves the reservation
        // as it was for the reveal and the retirement.
        if (!coordinator->canCarryTilingStage(s.reservation->stage, s.participants, s.settledItems,
                                              *s.retryingTilingAction, s.removalSurvivors.has_value(), minimized,
                                              s.displayBinding))
            return false;
        if (!s.current(coordinator))
            return false;
        if (s.removalSurvivors) {
            if (!coordinator->m_activeTilingParticipants)
                return false;
            const QList<std::uint32_t> ids = windowIDsOf(s.participants);
            // The stage drops the removed windows first because it can refuse. The coordinator's
            // participants and order change after that, so a refusal leaves them untouched.
            if (!s.reservation->stage->retainVerifiedSurvivors(QSet<std::uint32_t>(ids.cbegin(), ids.cend()),
                                                               windowOwnersOf(s.participants)))
                return false;
            const std::uint32_t displayID = coordinator->m_activeTilingParticipants->first;
            coordinator->m_activeTilingParticipants = std::pair(displayID, s.participants);
            // The stored order still names the removed windows. It is cleared and recorded anew
            // from the survivors, and the call is made for that effect alone: an order of 1, 2, 3
            // with 2 closed becomes 1, 3.
            coordinator->m_tilingWindowOrder.reset();
            WindowTilingSelection::stableTilingWindows(s.participants, displayID, std::nullopt,
                                                       coordinator->m_tilingWindowOrder);
        }
        // A fresh ID that belongs to no successor. The finish() of this one then finds itself not
        // the owner and leaves the adopted stage open.
        s.reservation->owner = QUuid::createUuid();
        coordinator->m_tilingInterruptionReservation.reset();
        coordinator->m_tilingAnimation->adopt(s.reservation->stage);
        coordinator->m_frameAnimation.release();
        s.carried = true;
        // The mode tells the three cases apart: all windows kept, some closed, or some minimized.
        s.record(coordinator, QStringLiteral("carry_stage"),
                 {{QStringLiteral("mode"),
                   !s.removalSurvivors                              ? QStringLiteral("exact_retarget")
                       : s.removalSurvivors->minimizedIDs.isEmpty() ? QStringLiteral("closed_survivors")
                                                                    : QStringLiteral("minimized_survivors")},
                  {QStringLiteral("published"), QStringLiteral("true")}});
        return true;
    };

    steps.revealSettledStage = [handle, successor]() -> QCoro::Task<> {
        if (!successor->stage)
            return nothing();
        // The coroutine is a lambda without captures that takes the handle and the successor as
        // parameters. Parameters are copied into the coroutine's frame, while captures would live
        // in the lambda object, which is gone once this expression ends.
        return [](WeakHandle handle, std::shared_ptr<TilingSuccessor> successor) -> QCoro::Task<> {
            TilingSuccessor &s = *successor;
            const std::shared_ptr<WindowTilingStage> stage = s.stage;
            // When the stage takes the new frames, it is revealed after that motion has finished.
            // When it does not, there is no motion to wait for, and a successor that is still
            // current reveals the stage as it stands.
            if (stage->retarget(s.settledItems, settleDuration, std::nullopt, true, std::nullopt, {})) {
                if (s.token.stop_requested())
                    co_return;
                WindowTilingCoordinator *coordinator = handle.get();
                if (!coordinator)
                    co_return;
                const Completion<bool> motion;
                WindowTilingInterruptionSequence::forwardMotion(stage, motion);
                const double deadline = WindowTilingInterruptionSequence::waitDeadline(settleDuration);
                auto moving = WindowTilingInterruptionSequence::waitForMotion(coordinator->m_scheduler, motion,
                                                                              deadline, s.token);
                const auto [owner, end] = co_await handle.after(moving, s.staysCurrent());
                // A stage whose motion never ends is not revealed: retiring it closes it.
                if (owner && end == WindowTilingInterruptionSequence::MotionWait::timedOut)
                    owner->logWaitDeadline(WindowAnimationFailureReason::motionTimeout, deadline, s.transition);
                // The owner is absent when the successor is no longer current after the wait, so a
                // replaced one does not reveal a stage that a newer one may be using.
                if (end != WindowTilingInterruptionSequence::MotionWait::finished || !owner)
                    co_return;
            } else if (!s.current(handle.get())) {
                co_return;
            }
            auto revealing = stage->reveal();
            co_await revealing;
        }(handle, successor);
    };

    // A fresh start has to prove again the survivors it claims, because the earlier proof was made
    // before further waits. A request that claims none passes at once.
    steps.validateColdSuccessor = [handle, successor]() -> QCoro::Task<bool> {
        TilingSuccessor &s = *successor;
        std::optional<QList<std::uint32_t>> proved = s.provedSurvivorWindowIDs;
        // The caller's IDs take precedence; the survivors found after the drain stand in when
        // there are none.
        if (!proved && s.removalSurvivors)
            proved = windowIDsOf(s.removalSurvivors->windows);
        if (!proved)
            return readyTask(true);
        return [](WeakHandle handle, std::shared_ptr<TilingSuccessor> successor,
                  QList<std::uint32_t> proved) -> QCoro::Task<bool> {
            TilingSuccessor &s = *successor;
            // Called without the stage, unlike the two proofs before, since a fresh start does not
            // build on what the stage shows.
            auto proving = tilingRemovalSurvivors(handle, s.previousParticipants, nullptr, std::nullopt, std::nullopt,
                                                  s.owner, s.token);
            auto taken = co_await handle.after(proving, s.staysCurrent());
            std::optional<RemovalSurvivors> &found = taken.value;
            if (!taken.owner || !found)
                co_return false;
            if (!WindowTilingPreparationRetry::coldSurvivorWindowIDs(windowIDsOf(s.previousParticipants), proved,
                                                                     windowIDsOf(found->windows)))
                co_return false;
            // Kept as windows and not as IDs, so that runSuccessor can hand them to tileWindows as
            // they were found by this last proof.
            s.coldSurvivors = std::move(found);
            co_return true;
        }(handle, successor, *proved);
    };

    steps.retireStage = [handle, successor] {
        WindowTilingCoordinator *coordinator = handle.get();
        if (!coordinator)
            return;
        TilingSuccessor &s = *successor;
        s.record(coordinator, QStringLiteral("retire_stage"),
                 {{QStringLiteral("published"), Format::flag(s.published)},
                  {QStringLiteral("current_owner"), QStringLiteral("true")}});
        if (s.stage)
            s.stage->close();
        if (s.reservation && coordinator->m_tilingInterruptionReservation == s.reservation)
            coordinator->m_tilingInterruptionReservation.reset();
        // From here on deferTilingSuccessor returns false, so the request that runSuccessor starts
        // next is performed at once instead of being queued behind the tiling it replaces.
        coordinator->m_isTilingAnimation = false;
        coordinator->m_activeTilingParticipants.reset();
        coordinator->m_frameAnimation.clear();
    };

    steps.runSuccessor = [handle, successor] {
        WindowTilingCoordinator *coordinator = handle.get();
        if (!coordinator)
            return;
        TilingSuccessor &s = *successor;
        // Set before the request starts, so that finish() does not call onDiscard for it, whatever
        // the call below leads to.
        s.ran = true;
        s.record(coordinator, QStringLiteral("run_successor"),
                 {{QStringLiteral("mode"),
                   s.carried ? QStringLiteral("stage_retained") : QStringLiteral("fresh_selection")}});
        // The transition and the old windows are set just for the span of the call below and
        // cleared after it, so that a later, unrelated request does not find them.
        coordinator->m_host.queueSuccessorTransition(s.transition);
        coordinator->m_successorWindows = std::pair(s.transition.id, s.previousParticipants);
        std::optional<QList<WindowDescriptor>> survivors;
        if (s.carried && s.removalSurvivors)
            survivors = s.removalSurvivors->windows;
        else if (!s.carried && s.coldSurvivors)
            survivors = s.coldSurvivors->windows;
        // A retry of the same transition has a fixed display and tiles directly. A retry on the
        // focused display does so just with a carried stage and its survivors; in its other cases
        // the operation runs and makes its own selection.
        const bool tiles = s.retryingTilingAction
            && (s.displayBinding.kind != TilingDisplayBinding::Kind::focused || (s.carried && survivors));
        if (tiles) {
            // The survivors proved here come first, then the windows the caller wanted kept. A
            // retry of the same transition with neither keeps the whole previous group.
            std::optional<QList<WindowDescriptor>> retaining = survivors ? survivors : s.retainingParticipants;
            if (!retaining && s.retriesCurrentTransition)
                retaining = s.previousParticipants;
            coordinator->tileWindows(*s.retryingTilingAction, s.requestedAt, retaining, s.displayBinding);
        } else if (s.operation) {
            s.operation();
        }
        // The call above may have ended the coordinator, so the handle is asked again before
        // anything is cleared.
        if ((coordinator = handle.get())) {
            coordinator->m_host.queueSuccessorTransition(std::nullopt);
            coordinator->m_successorWindows.reset();
        }
    };
    return steps;
}

} // namespace Vorazar
