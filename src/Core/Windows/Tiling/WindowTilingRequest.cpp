// The tiling request: part of WindowTilingCoordinator. One synchronous decision before anything
// moves: the display, its tileable windows in a stable order, their tiles, what becomes of a
// tiling still running, and the transition to report. It then starts the run (WindowTilingRun.cpp).

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"

#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowPlacementRefusal.h"
#include "Core/Windows/Tiling/WindowIDLists.h"
#include "Core/Windows/Inventory/WindowStackingOrder.h"
#include "Core/Windows/Tiling/WindowTilingAccessibilityFilter.h"
#include "Core/Windows/Tiling/WindowTilingHandoffMode.h"
#include "Core/Windows/Tiling/WindowTilingHost.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/Layouts/WindowTilingCalculator.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Features/TilingAnimation/WindowTilingSurvivorHandoff.h"
#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"
#include "Shared/Scheduler.h"

#include <cmath>

namespace Vorazar {

namespace {

QString joinedIDs(const QList<WindowDescriptor> &windows) { return joinedWindowIDs(windowIDsOf(windows)); }

QString displayText(const std::optional<std::uint32_t> &displayID)
{
    return displayID ? QString::number(*displayID) : QStringLiteral("unknown");
}

} // namespace

// One tiling request on its way through tileWindows: what was asked, then what was found.
struct WindowTilingCoordinator::TilingRequest {
    WindowAction action = WindowAction::tileColumns;
    WindowTilingArrangement arrangement = WindowTilingArrangement::columns;
    // Also identifies the request: a retry passes the same value on, and keepTakenDragRestores
    // recognizes it by that.
    double requestTime = 0;
    // When set, only these windows may be tiled, and their order is the one to retain.
    std::optional<QList<WindowDescriptor>> retainingParticipants;
    TilingDisplayBinding displayBinding;
    std::function<void()> retry; // the same request again, on a later turn
    WindowTransitionIdentifier transition;

    // The selection.
    std::optional<Platform::AXElement> focusedWindow;
    Platform::Screen screen;
    std::optional<std::uint32_t> displayID;
    QList<WindowDescriptor> windows;
    // Left where they are: the window manager holds them in its tile, or did not answer whether
    // it does.
    QList<WindowLeftInTile> leftInTile;
    // The order as it was before this selection changed it. It is put back when the request is
    // queued or its windows are replaced by reserved survivors.
    std::optional<WindowTilingSelection::Order> orderAtStart;

    // What becomes of a live tiling.
    std::shared_ptr<WindowTilingStage> carried;
    // Set when a live stage is carried on with part of its windows; it then supplies both the
    // stage and the windows to tile.
    std::optional<TilingSurvivorReservation> reservation;
    // True when the live tiling's preparation fits these windows, so that cancelling the animation
    // can spare it.
    bool reusable = false;

    // The window the user is in among `among`: raised last, and the main window of a main layout.
    std::optional<std::uint32_t> activeWindowID(const QList<WindowDescriptor> &among) const
    {
        // The first test matters: without a focused window, a descriptor that has no element would
        // compare equal to the absent focus.
        for (const WindowDescriptor &window : among) {
            if (focusedWindow && window.element == focusedWindow)
                return window.windowID;
        }
        return std::nullopt;
    }
};

// Takes a request through selection, tile calculation and the meeting with a live tiling, then
// starts the run. The two helpers that may end it early return an empty optional to continue, or
// the final answer. True means that the request was started or waits its turn, not that windows
// have moved; false means that it was turned down.
bool WindowTilingCoordinator::tileWindows(WindowAction action, std::optional<double> requestedAt,
                                          std::optional<QList<WindowDescriptor>> retainingParticipants,
                                          TilingDisplayBinding displayBinding)
{
    TilingRequest request;
    request.action = action;
    request.requestTime = requestedAt ? *requestedAt : m_scheduler.uptime();
    request.retainingParticipants = retainingParticipants;
    request.displayBinding = displayBinding;
    // Comes before the steps that take or cancel drag restores, while the sizes in flight can
    // still be read.
    keepTakenDragRestores(request.requestTime);
    // The closure keeps the resolved request time, not the optional argument, so a retry on a
    // later turn still counts from the first request. The weak handle turns it into a no-op once
    // the coordinator is gone.
    request.retry = [handle = weakHandle(), action, requestTime = request.requestTime, retainingParticipants,
                     displayBinding] {
        if (WindowTilingCoordinator *coordinator = handle.get())
            coordinator->tileWindows(action, requestTime, retainingParticipants, displayBinding);
    };

    // An action that is not a tiling ends here with no report, as no transition has begun.
    const std::optional<WindowTilingArrangement> arrangement = windowTilingArrangementFromAction(action);
    if (!arrangement)
        return false;
    request.arrangement = *arrangement;

    // While a hand-off holds the stage, the request waits behind it: reading the display now, or
    // refusing, would tear the hand-off down.
    if (m_tilingInterruptionReservation
        && deferTilingSuccessor(
            request.requestTime, std::nullopt, action, std::nullopt, retainingParticipants,
            QStringLiteral("selection_or_stage_unavailable"), [] {}, request.retry))
        return true;

    // Begun only after the hand-off check, so a request that waits there opens no transition; its
    // retry begins one when it gets this far.
    request.transition = m_host.beginTransition(std::nullopt);
    if (!m_interactionBackend.accessibilityGranted())
        return refuseTiling(request, QStringLiteral("Accessibility access needed"),
                            WindowAnimationFailureReason::accessibilityDenied);

    if (const std::optional<bool> answered = selectTilingWindows(request))
        return *answered;

    const double gap = m_preferences.snapGap.value();
    // The window manager's tiles stay as they are: the others are tiled beside them.
    QList<Rect> held;
    // Windows the window manager holds take their space out of the area before the tiles are
    // computed. If they leave no usable area, the request is refused.
    for (const WindowLeftInTile &left : std::as_const(request.leftInTile))
        held << left.window.frame;
    const std::optional<Rect> visibleFrame = WindowTilingSelection::areaBeside(
        m_screenGeometry.accessibilityRect(m_screenGeometry.placementFrame(request.screen)), held);
    if (!visibleFrame)
        return refuseTiling(request, QStringLiteral("No room beside the window manager's tile"),
                            WindowAnimationFailureReason::multiWindowArrangement);
    // A gap that is not a number, or is negative, becomes 0. NaN needs its own test, because
    // comparing it with 0 is false.
    const QList<Rect> tiles = WindowLayoutDestination::tilingFrames(
        request.arrangement, int(request.windows.size()), *visibleFrame, std::isnan(gap) || gap < 0 ? 0 : gap);
    // Tiles and windows are matched by position, so a different count cannot be laid out and is
    // refused before a live tiling is touched by the hand-over.
    if (tiles.size() != request.windows.size())
        return refuseTiling(request, QStringLiteral("Not enough room for %1 windows").arg(request.windows.size()),
                            WindowAnimationFailureReason::multiWindowArrangement);

    // Done after the last refusal of this function for lack of room, so a request turned down on
    // those grounds leaves the drag restores alone.
    for (const WindowDescriptor &window : std::as_const(request.windows))
        m_host.takeDragRestore(window.element, window.windowID);

    if (const std::optional<bool> answered = meetLiveTiling(request))
        return *answered;
    startTilingRun(request, tiles);
    return true;
}

// Stores the sizes under the request time. If a request made at 12.5 took the size of window 7,
// its retry with window 9 in flight keeps both; a new request at 13.0 starts from those in flight
// alone. For a window present in both, the size in flight wins.
void WindowTilingCoordinator::keepTakenDragRestores(double requestTime)
{
    // Sizes of drag-away restores in flight, kept for the run; a retry adds to its first request's.
    QHash<std::uint32_t, Size> takenSizes;
    // Comparing the times exactly works because a retry hands back the very same value.
    if (m_tilingTakenDragRestores && m_tilingTakenDragRestores->first == requestTime)
        takenSizes = m_tilingTakenDragRestores->second;
    for (const auto &[windowID, size] : m_host.dragRestoreSizesInFlight())
        takenSizes.insert(windowID, size);
    m_tilingTakenDragRestores = std::pair(requestTime, takenSizes);
}

// Links the two transitions in both directions: the new one records what it replaces, and the host
// marks the old one as superseded. It needs the animation's current transition, so it must run
// before that animation is cancelled.
void WindowTilingCoordinator::supersedeRunningTiling(TilingRequest &request)
{
    const std::optional<WindowTransitionIdentifier> running = m_frameAnimation.transition();
    if (!running)
        return;
    request.transition = request.transition.superseding(running);
    m_host.markSuperseded(running->id);
}

// Reports a refused request in full and returns false, so callers can return its result directly.
// The reason goes into an immediate outcome, the text to the action's description.
bool WindowTilingCoordinator::refuseTiling(TilingRequest &request, const QString &text,
                                           WindowAnimationFailureReason reason)
{
    // A running tiling ends first.
    if (m_isTilingAnimation) {
        // The link is made while the running transition can still be read; the cancel then passes
        // false, as this request has no stage or preparation to carry on.
        supersedeRunningTiling(request);
        m_host.cancelFrameAnimation(false);
    }
    m_host.describeAction(text);
    // A successor's request refused names the windows the successor took over, where each stands.
    WindowFinishedTransition finished;
    // The transition ID is compared so that windows noted for a different successor do not enter
    // this report.
    if (m_successorWindows && m_successorWindows->first == request.transition.id)
        finished.windows = readWindows(request.transition.id, m_successorWindows->second);
    m_host.reportTransitionFinished(request.transition, request.requestTime,
                                    WindowTransitionAnimationOutcome::immediate(reason), finished);
    return false;
}

// Queues the request behind the live tiling and returns whether that was accepted. Unlike the
// early wait in tileWindows, it passes on the transition already begun.
bool WindowTilingCoordinator::deferToLiveTiling(const TilingRequest &request)
{
    return deferTilingSuccessor(
        request.requestTime, request.transition, request.action, std::nullopt, request.retainingParticipants,
        QStringLiteral("selection_or_stage_unavailable"), [] {}, request.retry);
}

// Fills in the screen, the windows and their order. An empty result means the selection stands; a
// value is the final answer, false after a refusal and true when the request was queued.
std::optional<bool> WindowTilingCoordinator::selectTilingWindows(TilingRequest &request)
{
    // Read once and kept, so the choice of display and the later choice of active window rest on
    // the same focus.
    request.focusedWindow = m_host.focusedWindow();
    const TilingDisplayBinding &binding = request.displayBinding;
    // The focused window's screen is worked out only for a binding of that kind; the lookup by
    // display ID serves a binding that names a display.
    const std::optional<Platform::Screen> screen = binding.resolve<Platform::Screen>(
        binding.kind == TilingDisplayBinding::Kind::focused ? tilingScreen(request.focusedWindow) : std::nullopt,
        [this](std::uint32_t displayID) { return m_screenGeometry.screen(displayID); });
    if (!screen)
        return refuseTiling(request, QStringLiteral("No display to tile"),
                            WindowAnimationFailureReason::multiWindowArrangement);
    request.screen = *screen;
    const std::optional<std::uint32_t> displayID = ScreenGeometry::displayID(*screen);
    request.displayID = displayID;

    // The listing below reads both caches, so they are emptied first; otherwise a window closed or
    // opened just before the request would be judged by old data.
    m_host.invalidateCachedCGWindowMetadata();
    m_host.invalidateCachedRunningApplications();

    // The set limits which windows are listed, while the list keeps their order for
    // stableTilingWindows. Both stay empty when no participants were given, which means no limit.
    std::optional<QSet<std::uint32_t>> retainedIDs;
    std::optional<QList<std::uint32_t>> retainedOrder;
    if (request.retainingParticipants) {
        retainedOrder = windowIDsOf(*request.retainingParticipants);
        retainedIDs = QSet<std::uint32_t>(retainedOrder->cbegin(), retainedOrder->cend());
    }
    // Only this call collects the windows left in a tile. The later listing of survivors passes no
    // list, so the user is not told twice about the same window.
    QList<WindowDescriptor> candidates = tileableWindows(*screen, retainedIDs, &request.leftInTile);
    tellHeldInTile(request);
    if (request.retainingParticipants) {
        // The whole group must be confirmed; a partial match is refused and not tiled with the
        // windows that remain.
        const std::optional<QList<WindowDescriptor>> verified =
            verifiedRetainedTilingWindows(candidates, *request.retainingParticipants);
        if (!verified)
            return refuseTiling(request, QStringLiteral("Could not verify window group"),
                                WindowAnimationFailureReason::windowIdentityLost);
        candidates = *verified;
    }
    const std::optional<QList<WindowDescriptor>> liveGroup = retainedTilingParticipants(displayID, candidates);

    // A batch is active while a tiling of this display runs.
    const std::optional<std::uint32_t> activeDisplayID =
        m_activeTilingParticipants ? std::optional(m_activeTilingParticipants->first) : std::nullopt;
    // Two absent display IDs compare equal, so this can be true with no participants recorded.
    // That is why the branch below tests m_activeTilingParticipants again before using it.
    const bool activeBatch = m_isTilingAnimation && activeDisplayID == displayID;
    const bool identityReused = activeBatch && liveGroup.has_value();
    std::optional<QList<std::uint32_t>> survivorIDs;
    QList<WindowDescriptor> windows = candidates;
    // Three sources for the windows: the live group if it is still the same, the proved survivors
    // if the live group shrank, and otherwise the fresh candidates. Survivors that could not be
    // proved leave the candidates in place.
    if (identityReused) {
        windows = *liveGroup;
    } else if (activeBatch) {
        QSet<std::uint32_t> liveIDs;
        if (m_activeTilingParticipants) {
            const QList<std::uint32_t> ids = windowIDsOf(m_activeTilingParticipants->second);
            liveIDs = QSet<std::uint32_t>(ids.cbegin(), ids.cend());
        }
        // Listed anew and limited to the live tiling's windows, so a newly opened window cannot
        // pass for a survivor.
        const QList<WindowDescriptor> survivors = tileableWindows(*screen, liveIDs);
        if (m_activeTilingParticipants) {
            const QUuid transitionID = request.transition.id;
            survivorIDs = tilingSurvivorOrder(
                m_activeTilingParticipants->second, survivors, [this, transitionID](QMap<QString, QString> details) {
                    details.insert(QStringLiteral("transition_id"), uuidText(transitionID));
                    details.insert(QStringLiteral("phase"), QStringLiteral("selection_proof"));
                    m_host.diagnose(QStringLiteral("tiling_survivor_reservation"), details);
                });
        }
        if (survivorIDs)
            windows = survivors;
    }

    // Must be copied before stableTilingWindows runs, since that call works on
    // m_tilingWindowOrder.
    request.orderAtStart = m_tilingWindowOrder;

    // Proved survivors stand as they are; any other selection is counted and its order committed.
    if (!survivorIDs || survivorIDs->size() < 2) {
        // Waiting is tried in two cases: the live group changed without proof of who survived, or
        // fewer than two windows were found, which may be temporary while a tiling moves. If the
        // wait is not accepted, selection goes on with what it has.
        if (((activeBatch && !identityReused) || windows.size() < 2)
            && retrySelectionBehindLiveTiling(request, windows, activeDisplayID))
            return true;
        const bool mainLayout = request.arrangement == WindowTilingArrangement::mainLeft
            || request.arrangement == WindowTilingArrangement::mainRight;
        // Only layouts with a main window pass the active one; the others pass none, so focus does
        // not affect their order.
        windows =
            WindowTilingSelection::stableTilingWindows(windows, displayID, retainedOrder, m_tilingWindowOrder,
                                                       mainLayout ? request.activeWindowID(windows) : std::nullopt);
        // One window is not a tiling. This refusal is reached only after waiting behind a live
        // tiling was not possible.
        if (windows.size() < 2)
            return refuseTiling(request, QStringLiteral("Needs two windows on this display"),
                                WindowAnimationFailureReason::multiWindowArrangement);
    }
    request.windows = windows;
    return std::nullopt;
}

// Records each window left out and tells the user why, with one of two messages: the window
// manager said it holds the window, or gave no usable answer. The refusal carries the transition
// ID of this request.
void WindowTilingCoordinator::tellHeldInTile(const TilingRequest &request)
{
    for (const WindowLeftInTile &left : request.leftInTile) {
        const WindowDescriptor &window = left.window;
        const bool answered = left.hold == Platform::TileHold::held;
        m_host.diagnose(QStringLiteral("tiling_window_held_in_tile"),
                        {{QStringLiteral("transition_id"), uuidText(request.transition.id)},
                         {QStringLiteral("window_id"),
                          window.windowID ? QString::number(*window.windowID) : QStringLiteral("unknown")},
                         {QStringLiteral("title"), window.displayTitle()},
                         {QStringLiteral("frame"), toString(window.frame)},
                         {QStringLiteral("answered"), answered ? QStringLiteral("true") : QStringLiteral("false")}});
        m_host.tellRefusal(
            {answered ? heldInTileRefusal(window.displayTitle()) : unansweredTileRefusal(window.displayTitle()),
             window.element ? window.element->id : 0, request.transition.id});
    }
}

// Queues the request and logs the windows found next to those of the live tiling. False means that
// it was not queued, and then nothing is logged, so the caller can carry on to its own refusal.
bool WindowTilingCoordinator::retrySelectionBehindLiveTiling(const TilingRequest &request,
                                                             const QList<WindowDescriptor> &windows,
                                                             std::optional<std::uint32_t> activeDisplayID)
{
    if (!deferToLiveTiling(request))
        return false;
    QList<WindowDescriptor> active;
    if (m_activeTilingParticipants)
        active = m_activeTilingParticipants->second;
    m_host.diagnose(QStringLiteral("tiling_selection_retry"),
                    {{QStringLiteral("transition_id"), uuidText(request.transition.id)},
                     {QStringLiteral("action"), rawValue(request.action)},
                     {QStringLiteral("display_id"), displayText(request.displayID)},
                     {QStringLiteral("active_display_id"), displayText(activeDisplayID)},
                     {QStringLiteral("window_count"), QString::number(windows.size())},
                     {QStringLiteral("window_ids"), joinedIDs(windows)},
                     {QStringLiteral("active_window_ids"),
                      m_activeTilingParticipants ? joinedIDs(active) : QStringLiteral("unknown")}});
    return true;
}

// Settles what a live tiling means for this request, trying the least disruptive way first: its
// stage for the same windows, its stage for the survivors, its preparation alone. If the resulting
// mode is a drained rebuild, the request is queued. An empty result lets the run start.
std::optional<bool> WindowTilingCoordinator::meetLiveTiling(TilingRequest &request)
{
    QSet<std::uint32_t> windowIDs;
    QHash<std::uint32_t, Rect> sourceFrames;
    TilingOwners owners;
    // Windows without an ID are left out of the three collections, which are keyed by it.
    for (const WindowDescriptor &window : std::as_const(request.windows)) {
        if (!window.windowID)
            continue;
        windowIDs.insert(*window.windowID);
        sourceFrames.insert(*window.windowID, window.frame);
        owners.insert(*window.windowID, window.processIdentifier);
    }

    // What becomes of a live tiling: its stage carried to the same windows, to the survivors,
    // its preparation reused, or the request queued behind it.
    const Platform::Screen &screen = request.screen;
    if (m_isTilingAnimation) {
        // The stage is asked with the display, both of its frames and the owners, so one built for
        // other geometry or other processes is not taken over.
        request.carried = m_tilingAnimation->reserveForRetarget(windowIDs, request.displayID, screen.frame,
                                                                m_screenGeometry.placementFrame(screen), owners);
    }
    // Tried only when the same-windows route gave no stage, so one request does not hold two
    // reservations.
    if (!request.carried) {
        request.reservation = reserveTilingSurvivors(request.windows, screen, request.transition);
        if (request.reservation) {
            request.carried = request.reservation->stage;
            // The reserved windows replace the selection, and the order committed for that
            // selection is undone with it.
            request.windows = request.reservation->windows;
            m_tilingWindowOrder = request.orderAtStart;
        }
    }
    // Uses the frames and owners of the windows first selected, collected before a reservation
    // could replace them.
    request.reusable =
        m_isTilingAnimation && m_tilingAnimation->hasReusablePreparation(sourceFrames, owners, request.displayID);
    using WindowTilingHandoffMode::Mode;
    const Mode mode = WindowTilingHandoffMode::mode(m_isTilingAnimation, request.carried != nullptr,
                                                    request.reservation.has_value(), request.reusable);
    m_host.diagnose(QStringLiteral("tiling_successor_handoff"),
                    {{QStringLiteral("transition_id"), uuidText(request.transition.id)},
                     {QStringLiteral("phase"), QStringLiteral("request")},
                     {QStringLiteral("mode"), WindowTilingHandoffMode::name(mode)},
                     {QStringLiteral("stage_id"),
                      request.carried ? uuidText(request.carried->diagnosticIdentifier()) : QStringLiteral("none")},
                     {QStringLiteral("requested_owners"), WindowTilingSurvivorHandoff::describeOwners(owners)}});

    // The request will select again on its retry, so the order it committed is taken back first.
    // The queueing result is the final answer either way.
    if (mode == Mode::drainedRebuild) {
        m_tilingWindowOrder = request.orderAtStart;
        return deferToLiveTiling(request);
    }
    return std::nullopt;
}

// Makes the request the current tiling. The order is strict: the old run's transition and end
// signal are read first, then the old animation is cancelled, then the new identity is set, and
// the task starts last, when the members it may consult describe this run.
void WindowTilingCoordinator::startTilingRun(TilingRequest &request, QList<Rect> tiles)
{
    const std::optional<Platform::AXElement> animatedElement = m_frameAnimation.element();
    // An animation of a single window counts as superseded only if that window is now being tiled.
    // An animation of another window is cancelled below as well, but is not linked to this
    // request.
    const bool animatesWindow = animatedElement
        && std::any_of(request.windows.cbegin(), request.windows.cend(),
                       [&](const WindowDescriptor &window) { return window.element == animatedElement; });
    if (m_frameAnimation.transition() && (m_isTilingAnimation || animatesWindow))
        supersedeRunningTiling(request);

    // Taken before the cancel and before m_tilingRunEnded is replaced, so it is the end signal of
    // the old run and not of this one.
    std::optional<Completion<>> predecessor = m_isTilingAnimation ? m_tilingRunEnded : std::nullopt;
    // With a carried stage the cancel passes true, and the controller then adopts that stage.
    // Without one, the cancel passes on whether the preparation can be used again.
    if (request.carried) {
        m_host.cancelFrameAnimation(true);
        m_tilingAnimation->adopt(request.carried);
    } else {
        m_host.cancelFrameAnimation(request.reusable);
    }

    const QUuid identifier = QUuid::createUuid();
    QList<Rect> starts;
    QList<Platform::AXElement> windows;
    // Each window adds a start, but only those with an element join the animated windows, so the
    // two lists can differ in length.
    for (const WindowDescriptor &window : std::as_const(request.windows)) {
        starts << window.frame;
        if (window.element)
            windows << *window.element;
    }
    // The token belongs to this run and is handed to makeTilingRun, which ties the run to the
    // animation made current here.
    const std::stop_token token = m_frameAnimation.becomeCurrentTiling(identifier, request.transition, windows);
    // The run watches the displays under where its windows start and under their tiles.
    m_frameAnimation.watchDisplaysUnder(m_screenGeometry, starts, tiles);
    m_isTilingAnimation = true;
    m_liveTilingRequest = LiveTilingRequest{request.action, request.requestTime, request.displayID,
                                            tilingWorkArea(request.displayID), identifier};
    // After a reservation the participants are the previous windows, not just the survivors, so a
    // further request can still compare against the full group. A request without a display ID
    // leaves this member as it was.
    if (request.displayID)
        m_activeTilingParticipants =
            std::pair(*request.displayID, request.reservation ? request.reservation->previousWindows : request.windows);
    m_host.describeAction(QStringLiteral("Arranging %1 windows").arg(request.windows.size()));

    // One completion is held both by the member and by the run. The next tiling picks it up from
    // the member as its predecessor.
    const Completion<> ended;
    m_tilingRunEnded = ended;

    // tiles is moved away here, so the display watch above has to read it first.
    auto run = makeTilingRun(request.windows, std::move(tiles), request.screen, request.action, request.transition,
                             request.requestTime, identifier, request.carried, request.reservation,
                             request.activeWindowID(request.windows), token);
    runTilingTask(weakHandle(), std::move(run), std::move(predecessor), ended);
}

// Lists the windows of one display that may be tiled, filtered from cheap to costly: window server
// list, applications, geometry and limit, then accessibility questions per window. An absent
// restriction admits all windows, while an empty set admits none. Windows held in a tile go to
// leftInTile if the caller gave a list.
QList<WindowDescriptor>
WindowTilingCoordinator::tileableWindows(const Platform::Screen &screen,
                                         const std::optional<QSet<std::uint32_t>> &restrictingTo,
                                         QList<WindowLeftInTile> *leftInTile)
{
    // Candidates supplied by the backend skip the filters below, the window limit included, and
    // add nothing to leftInTile.
    if (m_interactionBackend.tilingCandidates) {
        QList<WindowDescriptor> candidates = m_interactionBackend.tilingCandidates(screen);
        if (restrictingTo)
            candidates.removeIf([&](const WindowDescriptor &window) {
                // A window without an ID cannot be matched to the restriction, so it is dropped.
                return !window.windowID || !restrictingTo->contains(*window.windowID);
            });
        return candidates;
    }

    const QList<CGWindowListEntry> list = m_host.cachedCGWindowMetadata();
    QSet<std::uint32_t> onScreenIDs;
    QSet<std::int32_t> onScreenOwners;
    // Only entries on screen count. Their owners narrow down the applications to question, which
    // spares those with no visible window.
    for (const CGWindowListEntry &entry : list) {
        if (!entry.isOnScreen)
            continue;
        onScreenIDs.insert(entry.id);
        onScreenOwners.insert(entry.processIdentifier);
    }
    const std::int32_t ownProcess = m_workspace.currentProcessIdentifier();
    QList<Platform::RunningApplication> applications = m_host.regularRunningApplications();
    // This process is excluded too, so its own windows are not tiled.
    applications.removeIf([&](const Platform::RunningApplication &application) {
        return application.processIdentifier == ownProcess || !onScreenOwners.contains(application.processIdentifier);
    });
    QList<WindowDescriptor> descriptors = m_host.visibleWindowDescriptors(applications);

    // The restriction is applied before the limit, so other windows in front cannot use up places
    // meant for the participants.
    if (restrictingTo) {
        QList<std::optional<std::uint32_t>> ids;
        for (const WindowDescriptor &window : std::as_const(descriptors))
            ids << window.windowID;
        QList<WindowDescriptor> kept;
        for (const qsizetype index : WindowTilingSelection::participantIndices(ids, *restrictingTo))
            kept << descriptors[index];
        descriptors = kept;
    }

    const QList<ScreenGeometry::Snapshot> snapshots = m_screenGeometry.snapshots();
    const double primaryHeight = m_screenGeometry.primaryHeight();
    QList<Rect> frames;
    QList<bool> onCurrentSpace;
    QList<bool> onDisplay;
    // The three lists are filled once per descriptor and share its index;
    // WindowTilingSelection::indices relies on them being in step. A window without an ID counts
    // as not on the current space, and its screen is not looked up.
    for (const WindowDescriptor &window : std::as_const(descriptors)) {
        frames << window.frame;
        const bool current = window.windowID && onScreenIDs.contains(*window.windowID);
        onCurrentSpace << current;
        bool here = false;
        if (current) {
            const std::optional<qsizetype> index = m_screenGeometry.screenIndexForWindow(
                [id = window.windowID] { return id; }, window.frame, snapshots, primaryHeight);
            // The display, not its work area: a panel made anew between two reads moves only that.
            here = index && ScreenGeometry::isSameDisplay(snapshots[*index].screen, screen);
        }
        onDisplay << here;
    }
    const int limit = WindowTilingCalculator::windowLimit(m_preferences.maximumTiledWindows.value());
    // The limit comes first: full-screen or fixed windows among the frontmost lower the count.
    QList<WindowDescriptor> selected;
    // With a limit of 4 and one fixed window among the four chosen, three are tiled: the loop
    // drops windows and does not fetch a replacement. The indices refer to descriptors.
    for (const qsizetype index : WindowTilingSelection::indices(m_screenGeometry.accessibilityRect(screen.frame),
                                                                frames, onCurrentSpace, onDisplay, limit)) {
        const WindowDescriptor &window = descriptors[index];
        if (!window.element || !WindowTilingAccessibilityFilter::accepts(m_accessibility, *window.element))
            continue;
        // Asked last: the ask releases a window the window manager merely keeps maximized. A
        // window it did not answer about is left out too, as one it may hold: a column laid where
        // it stands would lie under it.
        if (const Platform::TileHold hold = m_accessibility.holdsInTile(*window.element);
            hold != Platform::TileHold::free) {
            // The hold is kept with the window, so tellHeldInTile can distinguish a held window
            // from an unanswered question.
            if (leftInTile)
                *leftInTile << WindowLeftInTile{window, hold};
            continue;
        }
        selected << window;
    }
    return selected;
}

std::optional<Platform::Screen> WindowTilingCoordinator::tilingScreen() { return tilingScreen(m_host.focusedWindow()); }

// Chooses the display of the focused window, or that of the pointer when there is no focused
// window or its frame cannot be read. A readable window that lies on no screen gives no display at
// all.
std::optional<Platform::Screen>
WindowTilingCoordinator::tilingScreen(const std::optional<Platform::AXElement> &focusedWindow)
{
    if (const std::optional<Platform::AXElement> &window = focusedWindow) {
        if (const std::optional<Rect> frame = m_host.windowFrame(*window)) {
            const QList<ScreenGeometry::Snapshot> snapshots = m_screenGeometry.snapshots();
            // The window's identifier is passed as a callback, so it is looked up only if the
            // screen search asks for it.
            const std::optional<qsizetype> index = m_screenGeometry.screenIndexForWindow(
                [this, element = *window, frame = *frame] { return m_host.windowIdentifier(element, frame); }, *frame,
                snapshots, m_screenGeometry.primaryHeight());
            // A window on no screen is not tiled on the pointer's.
            return index ? std::optional(snapshots[*index].screen) : std::nullopt;
        }
    }
    // The pointer source is optional: without one, or if it has no location to give, there is no
    // display and the request is refused.
    const std::optional<Point> pointer = m_pointerLocation ? m_pointerLocation() : std::nullopt;
    if (!pointer)
        return std::nullopt;
    return m_screenGeometry.screenContainingCocoaPoint(*pointer);
}

} // namespace Vorazar
