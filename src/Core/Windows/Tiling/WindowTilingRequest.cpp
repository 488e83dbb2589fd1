// The tiling request: part of WindowTilingCoordinator. One synchronous decision before anything
// moves: the display, its tileable windows in a stable order, their tiles, what becomes of a
// tiling still running, and the transition to report. It then starts the run (WindowTilingRun.cpp).

#include "Core/Windows/Tiling/WindowTilingCoordinator.h"

#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Tiling/WindowIDLists.h"
#include "Core/Windows/Inventory/WindowStackingOrder.h"
#include "Core/Windows/Tiling/WindowTilingAccessibilityFilter.h"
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

bool WindowTilingCoordinator::tileWindows(WindowAction action, std::optional<double> requestedAt,
                                          std::optional<QList<WindowDescriptor>> retainingParticipants,
                                          TilingDisplayBinding displayBinding)
{
    const double requestTime = requestedAt ? *requestedAt : m_scheduler.uptime();

    // Sizes of drag-away restores in flight, kept for the run; a retry adds to its first request's.
    QHash<std::uint32_t, Size> takenSizes;
    if (m_tilingTakenDragRestores && m_tilingTakenDragRestores->first == requestTime)
        takenSizes = m_tilingTakenDragRestores->second;
    for (const auto &[windowID, size] : m_host.dragRestoreSizesInFlight())
        takenSizes.insert(windowID, size);
    m_tilingTakenDragRestores = std::pair(requestTime, takenSizes);

    const auto retry = [handle = weakHandle(), action, requestTime, retainingParticipants, displayBinding] {
        if (WindowTilingCoordinator *coordinator = handle.get())
            coordinator->tileWindows(action, requestTime, retainingParticipants, displayBinding);
    };

    const std::optional<WindowTilingArrangement> arrangement = windowTilingArrangementFromAction(action);
    if (!arrangement)
        return false;

    // While a hand-off holds the stage, the request waits behind it: reading the display now, or
    // refusing, would tear the hand-off down.
    if (m_tilingInterruptionReservation
        && deferTilingSuccessor(
            requestTime, std::nullopt, action, std::nullopt, retainingParticipants,
            QStringLiteral("selection_or_stage_unavailable"), [] {}, retry))
        return true;

    WindowTransitionIdentifier transition = m_host.beginTransition(std::nullopt);

    const auto supersedeRunning = [&] {
        const std::optional<WindowTransitionIdentifier> running = m_frameAnimation.transition();
        if (!running)
            return;
        transition = transition.superseding(running);
        m_host.markSuperseded(running->id);
    };
    // A refusal ends a running tiling first, then says why and reports the request failed.
    const auto refuse = [&](const QString &text, WindowAnimationFailureReason reason) {
        if (m_isTilingAnimation) {
            supersedeRunning();
            m_host.cancelFrameAnimation(false);
        }
        m_host.describeAction(text);
        m_host.reportTransitionFinished(transition, requestTime, WindowTransitionAnimationOutcome::immediate(reason),
                                        WindowFinishedTransition{});
        return false;
    };
    const auto deferToLiveTiling = [&] {
        return deferTilingSuccessor(
            requestTime, transition, action, std::nullopt, retainingParticipants,
            QStringLiteral("selection_or_stage_unavailable"), [] {}, retry);
    };

    if (!m_interactionBackend.accessibilityGranted())
        return refuse(QStringLiteral("Accessibility access needed"), WindowAnimationFailureReason::accessibilityDenied);

    // The window the user is in stays active: raised last, and the main window of a main layout.
    const std::optional<Platform::AXElement> focusedWindow = m_host.focusedWindow();
    const std::optional<Platform::Screen> screen = displayBinding.resolve<Platform::Screen>(
        displayBinding.kind == TilingDisplayBinding::Kind::focused ? tilingScreen(focusedWindow) : std::nullopt,
        [this](std::uint32_t displayID) { return m_screenGeometry.screen(displayID); });
    if (!screen)
        return refuse(QStringLiteral("No display to tile"), WindowAnimationFailureReason::multiWindowArrangement);
    const auto activeWindowID = [&focusedWindow](const QList<WindowDescriptor> &among) -> std::optional<std::uint32_t> {
        for (const WindowDescriptor &window : among) {
            if (focusedWindow && window.element == focusedWindow)
                return window.windowID;
        }
        return std::nullopt;
    };
    const std::optional<std::uint32_t> displayID = ScreenGeometry::displayID(*screen);

    m_host.invalidateCachedCGWindowMetadata();
    m_host.invalidateCachedRunningApplications();

    std::optional<QSet<std::uint32_t>> retainedIDs;
    std::optional<QList<std::uint32_t>> retainedOrder;
    if (retainingParticipants) {
        retainedIDs.emplace();
        retainedOrder.emplace();
        for (const WindowDescriptor &window : std::as_const(*retainingParticipants)) {
            if (window.windowID) {
                retainedIDs->insert(*window.windowID);
                *retainedOrder << *window.windowID;
            }
        }
    }
    QList<WindowDescriptor> candidates = tileableWindows(*screen, retainedIDs);
    if (retainingParticipants) {
        const std::optional<QList<WindowDescriptor>> verified =
            verifiedRetainedTilingWindows(candidates, *retainingParticipants);
        if (!verified)
            return refuse(QStringLiteral("Could not verify window group"),
                          WindowAnimationFailureReason::windowIdentityLost);
        candidates = *verified;
    }
    const std::optional<QList<WindowDescriptor>> liveGroup = retainedTilingParticipants(displayID, candidates);

    // A batch is active while a tiling of this display runs.
    const std::optional<std::uint32_t> activeDisplayID =
        m_activeTilingParticipants ? std::optional(m_activeTilingParticipants->first) : std::nullopt;
    const bool activeBatch = m_isTilingAnimation && activeDisplayID == displayID;
    const bool identityReused = activeBatch && liveGroup.has_value();
    std::optional<QList<std::uint32_t>> survivorIDs;
    QList<WindowDescriptor> windows = candidates;
    if (identityReused) {
        windows = *liveGroup;
    } else if (activeBatch) {
        QSet<std::uint32_t> liveIDs;
        if (m_activeTilingParticipants)
            for (const WindowDescriptor &window : std::as_const(m_activeTilingParticipants->second))
                if (window.windowID)
                    liveIDs.insert(*window.windowID);
        const QList<WindowDescriptor> survivors = tileableWindows(*screen, liveIDs);
        if (m_activeTilingParticipants) {
            survivorIDs = tilingSurvivorOrder(
                m_activeTilingParticipants->second, survivors, [this, &transition](QMap<QString, QString> details) {
                    details.insert(QStringLiteral("transition_id"), uuidText(transition.id));
                    details.insert(QStringLiteral("phase"), QStringLiteral("selection_proof"));
                    m_host.diagnose(QStringLiteral("tiling_survivor_reservation"), details);
                });
        }
        if (survivorIDs)
            windows = survivors;
    }

    const std::optional<WindowTilingSelection::Order> orderAtStart = m_tilingWindowOrder;

    // Proved survivors stand as they are; any other selection is counted and its order committed.
    if (!survivorIDs || survivorIDs->size() < 2) {
        if ((activeBatch && !identityReused) || windows.size() < 2) {
            if (deferToLiveTiling()) {
                QList<WindowDescriptor> active;
                if (m_activeTilingParticipants)
                    active = m_activeTilingParticipants->second;
                m_host.diagnose(QStringLiteral("tiling_selection_retry"),
                                {{QStringLiteral("transition_id"), uuidText(transition.id)},
                                 {QStringLiteral("action"), rawValue(action)},
                                 {QStringLiteral("display_id"), displayText(displayID)},
                                 {QStringLiteral("active_display_id"), displayText(activeDisplayID)},
                                 {QStringLiteral("window_count"), QString::number(windows.size())},
                                 {QStringLiteral("window_ids"), joinedIDs(windows)},
                                 {QStringLiteral("active_window_ids"),
                                  m_activeTilingParticipants ? joinedIDs(active) : QStringLiteral("unknown")}});
                return true;
            }
        }
        const bool mainLayout =
            arrangement == WindowTilingArrangement::mainLeft || arrangement == WindowTilingArrangement::mainRight;
        windows = WindowTilingSelection::stableTilingWindows(windows, displayID, retainedOrder, m_tilingWindowOrder,
                                                             mainLayout ? activeWindowID(windows) : std::nullopt);
        if (windows.size() < 2)
            return refuse(QStringLiteral("Needs two windows on this display"),
                          WindowAnimationFailureReason::multiWindowArrangement);
    }

    const double gap = m_preferences.snapGap.value();
    const Rect visibleFrame = m_screenGeometry.accessibilityRect(m_screenGeometry.placementFrame(*screen));
    const QList<Rect> tiles = WindowLayoutDestination::tilingFrames(*arrangement, int(windows.size()), visibleFrame,
                                                                    std::isnan(gap) || gap < 0 ? 0 : gap);
    if (tiles.size() != windows.size())
        return refuse(QStringLiteral("Not enough room for %1 windows").arg(windows.size()),
                      WindowAnimationFailureReason::multiWindowArrangement);

    for (const WindowDescriptor &window : std::as_const(windows))
        m_host.takeDragRestore(window.element, window.windowID);

    QSet<std::uint32_t> windowIDs;
    QHash<std::uint32_t, Rect> sourceFrames;
    TilingOwners owners;
    for (const WindowDescriptor &window : std::as_const(windows)) {
        if (!window.windowID)
            continue;
        windowIDs.insert(*window.windowID);
        sourceFrames.insert(*window.windowID, window.frame);
        owners.insert(*window.windowID, window.processIdentifier);
    }

    // What becomes of a live tiling: its stage carried to the same windows, to the survivors,
    // its preparation reused, or the request queued behind it.
    std::shared_ptr<WindowTilingStage> carried;
    if (m_isTilingAnimation) {
        carried = m_tilingAnimation->reserveForRetarget(windowIDs, displayID, screen->frame,
                                                        m_screenGeometry.placementFrame(*screen), owners);
    }
    std::optional<TilingSurvivorReservation> reservation;
    if (!carried) {
        reservation = reserveTilingSurvivors(windows, *screen, transition);
        if (reservation) {
            carried = reservation->stage;
            windows = reservation->windows;
            m_tilingWindowOrder = orderAtStart;
        }
    }
    const bool reusable =
        m_isTilingAnimation && m_tilingAnimation->hasReusablePreparation(sourceFrames, owners, displayID);
    QString mode = QStringLiteral("fresh_capture");
    if (carried)
        mode = reservation ? QStringLiteral("survivor_retarget") : QStringLiteral("exact_retarget");
    else if (reusable)
        mode = QStringLiteral("preparation_reuse");
    else if (m_isTilingAnimation)
        mode = QStringLiteral("drained_rebuild");
    m_host.diagnose(
        QStringLiteral("tiling_successor_handoff"),
        {{QStringLiteral("transition_id"), uuidText(transition.id)},
         {QStringLiteral("phase"), QStringLiteral("request")},
         {QStringLiteral("mode"), mode},
         {QStringLiteral("stage_id"), carried ? uuidText(carried->diagnosticIdentifier()) : QStringLiteral("none")},
         {QStringLiteral("requested_owners"), WindowTilingSurvivorHandoff::describeOwners(owners)}});

    if (m_isTilingAnimation && !carried && !reusable) {
        m_tilingWindowOrder = orderAtStart;
        return deferToLiveTiling();
    }

    const std::optional<Platform::AXElement> animatedElement = m_frameAnimation.element();
    const bool animatesWindow = animatedElement
        && std::any_of(windows.cbegin(), windows.cend(),
                       [&](const WindowDescriptor &window) { return window.element == animatedElement; });
    if (m_frameAnimation.transition() && (m_isTilingAnimation || animatesWindow))
        supersedeRunning();

    std::optional<Completion<>> predecessor = m_isTilingAnimation ? m_tilingRunEnded : std::nullopt;
    if (carried) {
        m_host.cancelFrameAnimation(true);
        m_tilingAnimation->adopt(carried);
    } else {
        m_host.cancelFrameAnimation(reusable);
    }

    const QUuid identifier = QUuid::createUuid();
    const std::stop_token token = m_frameAnimation.becomeCurrentTiling(identifier, transition);
    m_isTilingAnimation = true;
    if (displayID)
        m_activeTilingParticipants = std::pair(*displayID, reservation ? reservation->previousWindows : windows);
    m_host.describeAction(QStringLiteral("Arranging %1 windows").arg(windows.size()));

    const Completion<> ended;
    m_tilingRunEnded = ended;

    auto run = makeTilingRun(windows, tiles, *screen, action, transition, requestTime, identifier, carried, reservation,
                             activeWindowID(windows), token);
    runTilingTask(weakHandle(), std::move(run), std::move(predecessor), ended);
    return true;
}

QList<WindowDescriptor>
WindowTilingCoordinator::tileableWindows(const Platform::Screen &screen,
                                         const std::optional<QSet<std::uint32_t>> &restrictingTo)
{
    if (m_interactionBackend.tilingCandidates) {
        QList<WindowDescriptor> candidates = m_interactionBackend.tilingCandidates(screen);
        if (restrictingTo)
            candidates.removeIf([&](const WindowDescriptor &window) {
                return !window.windowID || !restrictingTo->contains(*window.windowID);
            });
        return candidates;
    }

    const QList<CGWindowListEntry> list = m_host.cachedCGWindowMetadata();
    QSet<std::uint32_t> onScreenIDs;
    QSet<std::int32_t> onScreenOwners;
    for (const CGWindowListEntry &entry : list) {
        if (!entry.isOnScreen)
            continue;
        onScreenIDs.insert(entry.id);
        onScreenOwners.insert(entry.processIdentifier);
    }
    const std::int32_t ownProcess = m_workspace.currentProcessIdentifier();
    QList<Platform::RunningApplication> applications = m_host.regularRunningApplications();
    applications.removeIf([&](const Platform::RunningApplication &application) {
        return application.processIdentifier == ownProcess || !onScreenOwners.contains(application.processIdentifier);
    });
    QList<WindowDescriptor> descriptors = m_host.visibleWindowDescriptors(applications);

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
    for (const WindowDescriptor &window : std::as_const(descriptors)) {
        frames << window.frame;
        const bool current = window.windowID && onScreenIDs.contains(*window.windowID);
        onCurrentSpace << current;
        bool here = false;
        if (current) {
            const std::optional<qsizetype> index = m_screenGeometry.screenIndexForWindow(
                [id = window.windowID] { return id; }, window.frame, snapshots, primaryHeight);
            here = index && snapshots[*index].screen == screen;
        }
        onDisplay << here;
    }
    const int limit = WindowTilingCalculator::windowLimit(m_preferences.maximumTiledWindows.value());
    // The limit comes first: full-screen or fixed windows among the frontmost lower the count.
    QList<WindowDescriptor> selected;
    for (const qsizetype index : WindowTilingSelection::indices(m_screenGeometry.accessibilityRect(screen.frame),
                                                                frames, onCurrentSpace, onDisplay, limit)) {
        const WindowDescriptor &window = descriptors[index];
        if (window.element && WindowTilingAccessibilityFilter::accepts(m_accessibility, *window.element))
            selected << window;
    }
    return selected;
}

std::optional<Platform::Screen> WindowTilingCoordinator::tilingScreen() { return tilingScreen(m_host.focusedWindow()); }

std::optional<Platform::Screen>
WindowTilingCoordinator::tilingScreen(const std::optional<Platform::AXElement> &focusedWindow)
{
    if (const std::optional<Platform::AXElement> &window = focusedWindow) {
        if (const std::optional<Rect> frame = m_host.windowFrame(*window)) {
            const QList<ScreenGeometry::Snapshot> snapshots = m_screenGeometry.snapshots();
            const std::optional<qsizetype> index = m_screenGeometry.screenIndexForWindow(
                [this, element = *window, frame = *frame] { return m_host.windowIdentifier(element, frame); }, *frame,
                snapshots, m_screenGeometry.primaryHeight());
            // A window on no screen is not tiled on the pointer's.
            return index ? std::optional(snapshots[*index].screen) : std::nullopt;
        }
    }
    const std::optional<Point> pointer = m_pointerLocation ? m_pointerLocation() : std::nullopt;
    if (!pointer)
        return std::nullopt;
    return m_screenGeometry.screenContainingCocoaPoint(*pointer);
}

} // namespace Vorazar
