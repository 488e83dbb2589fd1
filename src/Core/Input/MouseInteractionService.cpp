/*
 * Turns a stream of pointer events into window drags, Edge Snap and Snap Island drops, and Dock
 * preview or flick actions. A press picks a candidate window, later motions read its frame until
 * it is seen to move, and the release chooses a drop or leaves the window where it is. One set of
 * drag members carries that state between events; resetDrag clears it, so a path that ends a drag
 * has to go through it or the next press starts from stale values. The drop itself runs later from
 * a zero-delay timer as a coroutine, which outlives the drag and checks that it is still wanted
 * before it acts. The window manager may also tile, resize or carry the dragged window to another
 * desktop, so many steps decide whose move it is before anything is previewed or placed.
 */
#include "Core/Input/MouseInteractionService.h"

#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowDragCandidateRule.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/DockPreviews/DockHitTesterInterface.h"
#include "Features/DockPreviews/DockPreviewBehavior.h"
#include "Features/DockPreviews/DockPreviewControllerInterface.h"
#include "Features/EdgeSnap/EdgePreviewControllerInterface.h"
#include "Features/EdgeSnap/EdgeSnapResolver.h"
#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/EdgeSnap/WindowDragRecognitionPolicy.h"
#include "Features/Layouts/WindowLayoutDestination.h"
#include "Features/SnapIsland/SnapIslandControllerInterface.h"
#include "Platform/Displays.h"
#include "Platform/ModifierFlags.h"
#include "Preferences/PreferencesStore.h"
#include "Shared/Logging.h"

#include <cmath>
#include <utility>

namespace Vorazar {

namespace Policy = WindowDragRecognitionPolicy;
using Platform::AXElement;
using Platform::PointerEventType;

namespace {

// Bit 19 of the modifier word, tested only when Edge Snap may snap anywhere while Option is held.
constexpr std::uint64_t optionFlag = 0x80000;
// Bit 18 of the modifier word; a left press on the Dock with it set is handled as a context menu
// press.
constexpr std::uint64_t controlFlag = 0x40000;

MotionVector motion(const EdgeSnapDirection &direction) { return {direction.dx, direction.dy}; }

// Cuts toward zero rather than rounding: -12.7 and 340.9 with a comma give "-12,340".
QString truncatedPair(double a, double b, QChar separator)
{
    return QString::number(static_cast<long long>(std::trunc(a))) + separator
        + QString::number(static_cast<long long>(std::trunc(b)));
}

QString actionName(const std::optional<WindowAction> &action)
{
    return action ? rawValue(*action) : QStringLiteral("none");
}

} // namespace

// Holds what a drop needs once the drag state is gone. The timer callback, the coroutine and
// m_pendingSnapDrop share one object, so setting cancelled through the member reaches a coroutine
// that is already suspended.
struct MouseInteractionService::SnapDrop {
    WindowAction action = WindowAction::leftHalf;
    ProductFeature feature = ProductFeature::edgeSnap;
    AXElement window;
    std::optional<std::uint32_t> preferredWindowID;
    std::optional<Rect> targetVisibleFrame;
    double requestedAt = 0;
    std::optional<MotionVector> releaseVelocity;
    std::optional<MotionVector> assistingDirection;
    QString diagnosticName;
    Point point;
    QMap<QString, QString> details;
    // The window and the desktop Space it goes back to before it is placed.
    std::optional<std::pair<std::uint32_t, std::int64_t>> returnTo;
    TimerId timer;
    bool cancelled = false;
};

MouseInteractionService::MouseInteractionService(PreferencesStore &preferences, WindowManagerService &windowManager,
                                                 DockHitTesterInterface &dockHitTester,
                                                 EdgePreviewControllerInterface &edgePreview,
                                                 SnapIslandControllerInterface &snapIsland,
                                                 DockPreviewControllerInterface &dockPreview, System system,
                                                 Options options)
    : m_preferences(preferences)
    , m_windowManager(windowManager)
    , m_dockHitTester(dockHitTester)
    , m_edgePreview(edgePreview)
    , m_snapIsland(snapIsland)
    , m_dockPreview(dockPreview)
    , m_scheduler(system.scheduler)
    , m_options(std::move(options))
    , m_pointerMonitor(system.pointerEvents, system.displays, system.scheduler)
    , m_modifierMonitor(system.modifierState)
{
    // Options left empty get a neutral answer here, so the rest of the class calls them without
    // testing each one first.
    if (!m_options.isDockHit)
        m_options.isDockHit = [](Point) { return false; };
    if (!m_options.currentModifierFlags)
        m_options.currentModifierFlags = [&state = system.modifierState] { return state.currentFlags(); };
    if (!m_options.systemTilesOptionDrags)
        m_options.systemTilesOptionDrags = [] { return false; };
    // An empty answer is read by windowManagerTilesEdgeDrops as no tiling, so edge zones stay with
    // Edge Snap.
    if (!m_options.windowManagerEdgeTiling)
        m_options.windowManagerEdgeTiling = [] { return std::optional<Platform::WindowManagerEdgeTiling>(); };
    if (!m_options.currentPointerLocation)
        m_options.currentPointerLocation = [&displays = system.displays] {
            return displays.pointerLocation().value_or(Point{});
        };
    if (!m_options.pressedMouseButtons)
        m_options.pressedMouseButtons = [&displays = system.displays] { return displays.pressedMouseButtons(); };

    // The callbacks hold this token beside the raw this pointer and test it first, because they
    // may be called after the service is gone.
    const Lifetime::Token alive = m_lifetime;
    // Acts only when the state becomes active; the change back to inactive leaves the preview and
    // the flick as they are.
    m_dockHitTester.applicationExposeDidChange = [this, alive](bool active) {
        if (alive.expired() || !active)
            return;
        dismissDockPreview(false);
        dropPendingDockFlick();
    };
    // The flags passed in are ignored: the handler recomputes the preview, which reads the current
    // flags itself when they matter.
    m_modifierMonitor.onChange = [this, alive](std::uint64_t) {
        if (!alive.expired())
            handleModifierFlagsChanged();
    };
}

MouseInteractionService::~MouseInteractionService()
{
    // Delayed work is cancelled before the monitors stop, so no hover, prefetch, retry, dismissal
    // or menu watch is left scheduled for a destroyed object.
    for (auto *item : {&m_dockHoverWorkItem, &m_dockPrefetchWorkItem, &m_dockHitTestRetryWorkItem,
                       &m_dockDismissWorkItem, &m_dockMenuWatchWorkItem})
        cancelWorkItem(*item);
    m_pointerMonitor.stop();
    m_modifierMonitor.stop();
    // Cancelling the timer stops a drop that has not begun; the flag stops one waiting inside
    // beforeSnapDrop, which the timer no longer controls.
    if (m_pendingSnapDrop) {
        m_pendingSnapDrop->cancelled = true;
        m_scheduler.cancel(m_pendingSnapDrop->timer);
    }
    // Gives a size restore still waiting for the end of the drag its answer, which is false: it is
    // not to write.
    if (m_dragRestorePointer)
        m_dragRestorePointer->ended.resolve(false);
}

// --- Lifecycle and feature gating ----------------------------------------------------------

void MouseInteractionService::start()
{
    // The handlers are installed before the monitor starts, so the first event it delivers already
    // has a receiver.
    const Lifetime::Token alive = m_lifetime;
    m_pointerMonitor.onEvent = [this, alive](const PointerEvent &event) {
        if (!alive.expired())
            handlePointerEvent(event);
    };
    m_pointerMonitor.onInterruption = [this, alive] {
        if (!alive.expired())
            handlePointerInterruption();
    };
    // A failed start is only reported; the service stays alive and simply receives no events from
    // this monitor.
    if (!m_pointerMonitor.start())
        diagnose(QStringLiteral("pointer_monitor_unavailable"));
}

void MouseInteractionService::stop()
{
    // The monitor goes first, so that no further event can start a new drag while the old one is
    // being cleared.
    m_pointerMonitor.stop();
    cancelPointerInteraction();
    dismissDockPreview(false);
}

void MouseInteractionService::setOwnProcessWindowInteractionEnabled(bool enabled)
{
    m_ownProcessWindowInteractionEnabled = enabled;
    // Switching the setting off also ends whatever is under way, since that interaction may have
    // begun on one of the process's own windows.
    if (!enabled) {
        cancelPointerInteraction();
        dismissDockPreview(false);
    }
}

// A feature counts as enabled only if the master switch, its availability and its own preference
// all agree. Callers ask again at each step instead of keeping the answer, so a preference changed
// in mid-drag takes effect at the next event.
bool MouseInteractionService::isFeatureEnabled(ProductFeature feature) const
{
    if (!m_preferences.masterEnabled.value() || !m_featureAvailability.isAvailable(feature))
        return false;
    switch (feature) {
    case ProductFeature::edgeSnap:
        return m_preferences.edgeSnapEnabled.value();
    case ProductFeature::snapIsland:
        return m_preferences.snapIslandEnabled.value();
    case ProductFeature::dockPreview:
        return m_preferences.dockPreviewEnabled.value();
    case ProductFeature::flickDock:
        return m_preferences.flickDockEnabled.value();
    case ProductFeature::aeroShake:
        return m_preferences.aeroShakeEnabled.value();
    // These features are not driven by this service, so they report false here whatever their own
    // preferences say.
    case ProductFeature::layouts:
    case ProductFeature::tiling:
    case ProductFeature::commandTab:
    case ProductFeature::missionControl:
        return false;
    }
    return false;
}

// Edge Snap, Snap Island and shake share one drag recogniser, so all three settings are weighed
// together before a press or a motion costs a window read.
bool MouseInteractionService::tracksWindowDrags() const
{
    return Policy::tracksDrags(isFeatureEnabled(ProductFeature::edgeSnap), isFeatureEnabled(ProductFeature::snapIsland),
                               isFeatureEnabled(ProductFeature::aeroShake));
}

void MouseInteractionService::setFeatureAvailability(const ProductFeatureAvailability &availability)
{
    // An unchanged value returns at once, so repeated notifications do not disturb a drag or hide
    // a preview.
    if (availability == m_featureAvailability)
        return;
    m_featureAvailability = availability;
    m_dockPreview.setFeatureAvailability(availability);
    // Edge Snap and Snap Island draw through the same preview window. Losing Edge Snap therefore
    // hides it only when no island action is the one on show.
    if (!availability.isAvailable(ProductFeature::edgeSnap)) {
        m_edgeTarget.reset();
        if (!m_islandAction)
            m_edgePreview.hide();
    }
    // The action is tested before it is cleared, because it tells whether the shared preview
    // belongs to the island or to an edge zone, which must stay visible.
    if (!availability.isAvailable(ProductFeature::snapIsland)) {
        if (m_islandAction)
            m_edgePreview.hide();
        m_islandAction.reset();
        m_lastReportedIslandAction.reset();
        m_snapIsland.hide();
    }
    // A shake that has already triggered keeps its state until the drag ends; clearing it here
    // would let the rest of the same drag show snap previews again.
    if (!availability.isAvailable(ProductFeature::aeroShake) && !shakeTriggered())
        resetShake();
    // Cancels only a drop that belongs to the feature just lost; a pending drop of the other
    // feature still runs.
    if (m_pendingSnapDropFeature && !availability.isAvailable(*m_pendingSnapDropFeature))
        cancelPendingSnapDrop();
    if (!tracksWindowDrags())
        resetDrag();
    if (!availability.isAvailable(ProductFeature::dockPreview))
        dismissDockPreview(false);
    if (!availability.isAvailable(ProductFeature::flickDock))
        dropPendingDockFlick();
}

// --- Event dispatch ------------------------------------------------------------------------

void MouseInteractionService::handlePointerEvent(const PointerEvent &event)
{
    // Comes before every early return below, so the Dock hit tester sees each event, including
    // those that belong to the preview or to the process itself.
    if (m_dockHitTester.applicationExposePointerEvent)
        m_dockHitTester.applicationExposePointerEvent(event);

    // A press the preview owns ends any drag, flick or pending drop, and stops the timers that
    // could replace or dismiss the preview, then goes no further. Without the return it would also
    // be handled as a press on whatever lies below.
    if (isFeatureEnabled(ProductFeature::dockPreview)
        && DockPreviewBehavior::ownsPointerPress(event.type, event.targetsOwnProcess,
                                                 m_dockPreview.acceptsPointerInput(), event.point,
                                                 m_dockPreview.frame())) {
        cancelPointerInteraction();
        cancelDockHover();
        cancelDockHitTestRetry();
        cancelDockDismissal(true);
        return;
    }
    // Plain motion over the process's own windows still feeds the Dock hover logic, so hover state
    // does not freeze there. Any other event ends the interaction instead of starting a drag of
    // such a window.
    if (event.targetsOwnProcess && !m_ownProcessWindowInteractionEnabled) {
        if (event.type == PointerEventType::mouseMoved) {
            handleMouseMoved(event.point);
        } else {
            cancelPointerInteraction();
            dismissDockPreview(false);
        }
        return;
    }
    switch (event.type) {
    case PointerEventType::leftMouseDown:
        handleMouseDown(event, event.point);
        break;
    case PointerEventType::leftMouseUp:
        handleMouseUp(event, event.point);
        break;
    case PointerEventType::rightMouseDown:
        cancelPointerInteraction();
        dismissDockPreview(false);
        handleContextMenuPress(event.point);
        break;
    case PointerEventType::mouseMoved:
        handleMouseMoved(event.point);
        break;
    case PointerEventType::leftMouseDragged:
        handleDrag(event.point, event.timestamp);
        break;
    // Nothing is done for these events here; recovery after an interruption runs through
    // handlePointerInterruption.
    case PointerEventType::tapDisabledByTimeout:
    case PointerEventType::tapDisabledByUserInput:
        break;
    }
}

// Ends the flick, the pending drop and the drag together. resetDrag leaves a pending drop alone,
// so the drop has to be cancelled separately; the Dock preview is left for the caller to dismiss.
void MouseInteractionService::cancelPointerInteraction()
{
    dropPendingDockFlick();
    cancelPendingSnapDrop();
    resetDrag();
}

void MouseInteractionService::handlePointerInterruption()
{
    // The release may have been among the events lost, so the drag is dropped rather than
    // continued from an unknown button state.
    cancelPointerInteraction();
    dismissDockPreview(false);
    diagnose(QStringLiteral("pointer_monitor_recovered"));
}

// --- Drag recognition ----------------------------------------------------------------------

void MouseInteractionService::handleMouseDown(const PointerEvent &event, Point point)
{
    // A new press overrides the last release: a drop still waiting must not move a window the user
    // has just taken hold of. The reset after it gives this press its full allowance of reads.
    cancelPendingSnapDrop();
    resetDrag();
    if (m_options.isDockHit(point)) {
        if (event.modifierFlags & controlFlag)
            handleContextMenuPress(point);
        else
            dismissDockPreview(false);
    }
    // Snap drags need the master switch and one of the three drag features, while the flick press
    // below is recorded in either case and is judged by its own rules.
    if (m_preferences.masterEnabled.value() && tracksWindowDrags())
        beginDragCandidate(point, event.timestamp, event.pressTarget);
    recordDockFlickPress(event, point);
}

// Decides whether a press could start a window drag, and stores the baseline later reads are
// compared with. The cheap test of the menu bar comes first, then the window lookup, then the
// title bar test. An early return leaves no window set, so later motions of this press are
// ignored.
void MouseInteractionService::beginDragCandidate(Point point, double time,
                                                 const std::optional<Platform::PointerPressTarget> &pressed)
{
    const auto &geometry = m_windowManager.screenGeometry();
    if (const auto screen = geometry.screenContainingCocoaPoint(point)) {
        if (WindowDragCandidateRule::isInMenuBar(point, screen->frame, geometry.placementFrame(*screen))) {
            abandonDragCandidate(point, QStringLiteral("menu_bar"));
            return;
        }
    }

    // Limits both how many candidate reads are made and how closely they follow the last one. The
    // count and time are stored before the lookup, so a lookup that finds nothing still uses up a
    // read.
    if (!Policy::shouldPerformAXRead(m_dragCandidateAXReadCount, candidateReadLimit, m_lastDragRecognitionAXReadTime,
                                     time))
        return;
    ++m_dragCandidateAXReadCount;
    m_lastDragRecognitionAXReadTime = time;

    std::optional<AXElement> window;
    const auto resolution = m_windowManager.draggableWindow(point);
    switch (resolution.kind) {
    case PointerWindowResolution::Kind::nonWindow:
        abandonDragCandidate(point, QStringLiteral("not_a_window"));
        return;
    case PointerWindowResolution::Kind::window:
        window = resolution.element;
        break;
    // When the lookup cannot tell what lies under the pointer, the focused window is taken
    // instead, but only if it can be dragged and the press falls where the rule accepts it.
    // Otherwise the press is dropped without a diagnostic.
    case PointerWindowResolution::Kind::unresolved: {
        const auto focused = m_windowManager.focusedWindow();
        if (!focused || !m_windowManager.isDraggable(*focused))
            return;
        const auto focusedFrame = m_windowManager.windowFrame(*focused);
        if (!focusedFrame || !WindowDragCandidateRule::acceptsFocusedWindow(point, geometry.cocoaRect(*focusedFrame)))
            return;
        window = focused;
        break;
    }
    }

    // The frame the system read at the press, when it is this window's: read now, the frame may
    // already show the window manager's move for the motions after the press.
    std::optional<Rect> frame;
    if (pressed && m_windowManager.windowIdentifier(*window, pressed->frame) == pressed->windowNumber)
        frame = pressed->frame;
    else
        frame = m_windowManager.windowFrame(*window);
    if (!frame)
        return;
    // The window frame is converted to Cocoa coordinates first, because the press point is in
    // those; comparing the two unconverted would put the title bar at the wrong end of the screen.
    if (!Policy::isTitleBarPress(point, geometry.cocoaRect(*frame))) {
        abandonDragCandidate(point, QStringLiteral("outside_title_bar"));
        return;
    }

    cancelPendingSnapDrop();
    // The identifier may be unknown. It is kept as an optional, and handleMouseUp asks for it
    // again if the drop has to go back to another desktop.
    m_dragWindowID = m_windowManager.prepareForInteractiveTransition(*window, *frame);
    // Prepared at the press, while the frame is still the one the window had before the drag.
    // resetDrag discards the preparation if nothing comes of it.
    if (isFeatureEnabled(ProductFeature::edgeSnap) && m_preferences.edgeSnapRestoresSizeOnDragAway.value())
        m_windowManager.prepareDragRestore(*window, *frame, m_dragWindowID);
    m_dragWindow = window;
    m_dragStart = point;
    m_dragPressTime = time;
    // Seeded with the press, so followSpaceChange has a previous point and the release velocity a
    // starting sample even if few motions follow.
    m_dragVelocitySamples = {{point, time}};
    m_dragInitialFrame = frame;
    // Kept in accessibility coordinates, like the window frames it is compared with when a read
    // looks for a window held in place. It stays empty if the press lies on no known screen.
    m_dragVisibleFrame.reset();
    if (const auto screen = geometry.screenContainingCocoaPoint(point))
        m_dragVisibleFrame = geometry.accessibilityRect(geometry.placementFrame(*screen));
    m_dragStartedInTitleBar = true;
    m_dragIsWindowMove = false;
    // Two copies of the same counter: the first marks the switches accepted as part of this drag,
    // the second those already judged. They part when a switch is judged to be an edge warp.
    m_dragSpaceSwitches = m_windowManager.activeSpaceSwitches();
    m_dragSpaceSwitchesJudged = m_dragSpaceSwitches;
    beginShake(point);
}

// Handles one motion with the button down: follow desktop changes, record velocity, read the frame
// if a read is due, recognise the move, then refresh island, edge preview and shake. Until the
// move is recognised it returns before showing anything, so a press that moves no window leaves no
// trace on screen.
void MouseInteractionService::handleDrag(Point point, double time)
{
    if (!m_preferences.masterEnabled.value()) {
        resetDrag();
        return;
    }
    // Runs before the drag tests, because a flick starts on the Dock, where there may be no window
    // candidate at all.
    cancelPendingDockFlickIfMoved(point);
    if (!tracksWindowDrags() || !isDragCandidate())
        return;
    // Must come before the new sample is appended: it takes the last stored sample as the previous
    // point, and would otherwise measure the jump from the point to itself.
    if (!followSpaceChange(point))
        return;

    m_dragVelocitySamples.append({point, time});
    // Two limits apply: the oldest samples go once there are too many, then those older than the
    // time window. A hand that pauses before letting go thus leaves no old speed behind.
    if (m_dragVelocitySamples.size() > maximumVelocitySamples)
        m_dragVelocitySamples.remove(0, m_dragVelocitySamples.size() - maximumVelocitySamples);
    m_dragVelocitySamples.removeIf(
        [time](const WindowDragMomentumPolicy::Sample &sample) { return time - sample.time > velocitySampleWindow; });
    // Where the window manager put the pointer the zone held before stays, preview and all.
    if (m_pointerLanding)
        return;

    // Once a shake has fired, the rest of the drag shows no snap targets. The candidate itself is
    // kept, and handleMouseUp clears it without a drop.
    if (shakeTriggered()) {
        m_islandAction.reset();
        m_lastReportedIslandAction.reset();
        m_edgeTarget.reset();
        m_snapIsland.hide();
        m_edgePreview.hide();
        return;
    }

    // Whether the window manager holds tiles (on some, a run of its settings tool) is asked only
    // once reads that found the window held in place would spend the reads allowed; where it holds
    // tiles, those reads are given back.
    if (!m_dragIsWindowMove && m_dragHeldReadsCounted > 0 && m_dragMoveRecognitionAXReadCount >= recognitionReadLimit
        && windowManagerTilesEdgeDrops())
        m_dragMoveRecognitionAXReadCount -= std::exchange(m_dragHeldReadsCounted, 0);
    // The limit covers only the search for a move. Once the window is known to be moving there is
    // no limit on the count, and reads go on at the spacing the policy allows.
    const auto limit = m_dragIsWindowMove ? std::nullopt : std::optional<int>(recognitionReadLimit);
    if (Policy::shouldPerformAXRead(m_dragMoveRecognitionAXReadCount, limit, m_lastDragRecognitionAXReadTime, time)) {
        m_lastDragRecognitionAXReadTime = time;
        // The window may have closed or stopped answering; without a frame neither its size nor
        // its move can be judged, so the drag ends.
        const auto current = m_windowManager.windowFrame(*m_dragWindow);
        if (!current) {
            rejectDrag(point, QStringLiteral("frame_unavailable"));
            return;
        }
        // Compares with the press frame and the visible area of the press screen. It is asked only
        // before recognition, and the result is remembered for the whole drag because the size
        // check below relies on it later.
        const bool heldInPlace = !m_dragIsWindowMove && m_dragVisibleFrame
            && Policy::findsWindowHeldInPlace(*m_dragInitialFrame, *current, *m_dragVisibleFrame);
        m_dragFoundHeldInPlace = m_dragFoundHeldInPlace || heldInPlace;
        // Until the window manager is asked, a read that goes uncounted where it holds tiles
        // counts too, to be given back.
        const double sincePress = time - m_dragPressTime;
        // While the tiling answer is unknown, each read is counted, and those that would be free
        // under a tiling window manager are tallied too. Say 10 reads are counted, 7 of them in
        // the tally: if the manager turns out to tile, the count falls back to 3 and recognition
        // goes on.
        if (!m_dragWindowManagerTilesEdges) {
            ++m_dragMoveRecognitionAXReadCount;
            if (!Policy::recognitionReadCounts(heldInPlace, true, sincePress))
                ++m_dragHeldReadsCounted;
        } else if (Policy::recognitionReadCounts(heldInPlace, *m_dragWindowManagerTilesEdges, sincePress)) {
            ++m_dragMoveRecognitionAXReadCount;
        }
        // Skipped while a size restore is pending, since the size change seen then may be the
        // restore itself and not a resize by the user.
        if (m_dragSizeRestoration != DragSizeRestoration::pending
            && !Policy::sizeStayedStable(*m_dragInitialFrame, *current)) {
            // Read once the button is up, the frame may already be the window manager's answer
            // to a release still on its way here (a tile of its own): the release decides.
            if (!leftMouseButtonHeld())
                return;
            // A window the window manager tiled (marco, metacity) gets its smaller size back from
            // it as the drag begins, under the pointer: the move goes on from that frame, once.
            // A tile it held in place is moved first and resized a moment later, so a read between
            // the two recognises the move at the tiled size. Whether the window manager holds tiles
            // is asked last, where the answer decides.
            if (!m_dragUntiledByWindowManager && m_dragStartedInTitleBar
                && current->width() < m_dragInitialFrame->width() && current->height() < m_dragInitialFrame->height()
                && Policy::isTitleBarPress(point, m_windowManager.screenGeometry().cocoaRect(*current))
                && (!m_dragIsWindowMove || (m_dragFoundHeldInPlace && windowManagerTilesEdgeDrops()))) {
                // Set once per drag, so a second size change is treated as a real resize. The
                // restored frame becomes the new baseline, or each later read would find the same
                // difference again.
                m_dragUntiledByWindowManager = true;
                m_dragInitialFrame = current;
                diagnose(QStringLiteral("window_drag_size_restored_by_window_manager"), point,
                         {{QStringLiteral("window_frame"), IssueDemoEvent::describe(*current)}});
                // If no move was recognised yet, this read cannot show one, as its frame is now
                // the baseline. The next read measures movement from there.
                if (!m_dragIsWindowMove)
                    return;
            } else {
                // A window being resized from its border must not snap, so its drag ends here.
                rejectDrag(point, QStringLiteral("window_resized"));
                return;
            }
        }
        if (!m_dragIsWindowMove) {
            if (!Policy::isWindowMove(m_dragStartedInTitleBar, *m_dragInitialFrame, *current))
                return;
            // The drag is marked as a move and reported before its size is restored. The false
            // tells the restore that the button is still down, so it follows the live pointer.
            activateDrag(*current);
            restoreSizeOnDragAway(point, *current, false);
        }
    } else if (!m_dragIsWindowMove) {
        // No read was due and nothing has been recognised, so there is nothing to preview. A
        // recognised drag skips this branch and updates its previews on each motion, with or
        // without a new frame.
        return;
    }

    // Kept for handleModifierFlagsChanged, which has no pointer position of its own.
    m_lastDragPoint = point;
    syncModifierMonitor();
    // The order matters: the island picks its action first, the preview then chooses between
    // island and edge, and the outer edge hold depends on the target that results.
    updateSnapIsland(point);
    // Reported only when the action differs from the last one reported, so moving about within one
    // tile does not repeat the diagnostic.
    if (m_islandAction != m_lastReportedIslandAction) {
        m_lastReportedIslandAction = m_islandAction;
        diagnose(QStringLiteral("snap_island_target_changed"), point,
                 {{QStringLiteral("action"), actionName(m_islandAction)}});
    }
    updateDropPreview(point);
    trackOuterEdgeHold(point);
    // Carried on from the edge on the desktop the window manager switched to: its drag.
    if (spaceSwitchedDuringDrag() && !m_edgeTarget && !m_islandAction) {
        rejectDrag(point, QStringLiteral("space_changed"));
        return;
    }
    if (isFeatureEnabled(ProductFeature::aeroShake))
        updateShake(point);
}

// Returns false when the drag has been rejected and its state cleared; both callers must then
// stop, since the window they would use is gone.
bool MouseInteractionService::followSpaceChange(Point point)
{
    bool jumped = false;
    // A window manager warps the pointer from the edge where the drag holds a zone.
    if (m_edgeTarget && !m_dragVelocitySamples.isEmpty()) {
        const Point previous = m_dragVelocitySamples.back().point;
        const auto screen = m_windowManager.screenGeometry().screenContainingCocoaPoint(previous);
        jumped = screen && Policy::pointerJumped(previous, point, screen->frame);
    }
    // Window managers that switch desktops at a screen edge carry the dragged window along, the
    // pointer left at the edge (openbox, xfwm4) or put at the opposite one (fluxbox). While the
    // user holds the zone (the pointer still at the edge, or where the manager put it) the drop
    // is Edge Snap's, on the desktop where the drag started; carried on from there, the drag is
    // the manager's. The warp and the switch may reach the service in either order.
    if (jumped) {
        m_dragPointerJumped = true;
        // Only the first jump stores the held zone. If the manager warps the pointer again before
        // the hand moves, the zone from before the first jump is still the one the user chose.
        if (!m_pointerLanding)
            m_heldEdgeTarget = m_edgeTarget;
        m_pointerLanding = point;
        // The jump is no motion of the hand.
        m_dragVelocitySamples.clear();
    } else if (m_pointerLanding
               && std::hypot(point.x - m_pointerLanding->x, point.y - m_pointerLanding->y) > pointerLandingSlack) {
        // The hand has moved away from the landing point by more than the slack, so the zone is
        // given up. The distance is straight-line: 3 across and 4 down count as 5.
        m_pointerLanding.reset();
        m_heldEdgeTarget.reset();
    }
    // Judged after the landing state is up to date, because the judgement reads both the jump flag
    // and the held zone.
    judgeSpaceSwitch(point);
    // The jump flag lasts until the reset, so this also catches a desktop switch that is noticed
    // some events after the warp, once the held zone has been released.
    if (m_dragPointerJumped && !m_heldEdgeTarget && spaceSwitchedDuringDrag()) {
        rejectDrag(point, QStringLiteral("space_changed"));
        return false;
    }
    return true;
}

// Looks at each change of the switch counter once and decides whose it was. An edge warp leaves
// m_dragSpaceSwitches alone, so spaceSwitchedDuringDrag stays true and the drag is later rejected
// or its drop returned; any other switch becomes part of the drag.
void MouseInteractionService::judgeSpaceSwitch(Point point)
{
    const std::uint64_t switches = m_windowManager.activeSpaceSwitches();
    if (switches == m_dragSpaceSwitchesJudged)
        return;
    m_dragSpaceSwitchesJudged = switches;
    // Judged by what held before this event: the zone of the last one.
    const auto &geometry = m_windowManager.screenGeometry();
    const auto started = geometry.screenContainingCocoaPoint(m_dragStart);
    const auto now = geometry.screenContainingCocoaPoint(point);
    // A point on no known screen counts as no change of display.
    const bool displayChanged = started && now && started->displayID != now->displayID;
    const bool zoneHeld = m_edgeTarget || m_islandAction || m_heldEdgeTarget;
    // Held until the switch came, not until it was heard: a release may be the first event after.
    std::optional<double> outerEdgeHold;
    // With the hold starting at uptime 100.0 and the switch at 100.6, the hold is 0.6, even if the
    // next event is only handled at 102.0.
    if (m_outerEdgeHeldSince)
        outerEdgeHold = m_windowManager.lastActiveSpaceSwitchTime() - *m_outerEdgeHeldSince;
    if (Policy::isEdgeWarp(m_dragPointerJumped, zoneHeld, outerEdgeHold, displayChanged))
        return;
    // The window manager took the window to the desktop shown: the drag goes on from there.
    m_dragSpaceSwitches = switches;
    // Before recognition no Space is stored yet; activateDrag records the one shown at that
    // moment.
    if (m_dragIsWindowMove)
        m_dragSpace = m_windowManager.shownDesktopSpace();
    diagnose(QStringLiteral("window_drag_followed_to_space"), point,
             {{QStringLiteral("space"), m_dragSpace ? QString::number(*m_dragSpace) : QStringLiteral("unknown")}});
}

// Remembers when the pointer came to rest at an outer edge with a zone active. The time is set
// once and kept while that holds, so it measures the whole stay; leaving the edge or losing the
// zone clears it.
void MouseInteractionService::trackOuterEdgeHold(Point point)
{
    bool atOuterEdge = false;
    const auto &geometry = m_windowManager.screenGeometry();
    if (m_edgeTarget || m_islandAction) {
        if (const auto display = geometry.screenContainingCocoaPoint(point)) {
            // All display frames are passed along, so the policy can tell an outer edge from a
            // border shared with a neighbouring display.
            QList<Rect> frames;
            for (const auto &snapshot : geometry.snapshots())
                frames << snapshot.frame;
            atOuterEdge = Policy::isAtOuterEdge(point, display->frame, frames);
        }
    }
    if (!atOuterEdge)
        m_outerEdgeHeldSince.reset();
    else if (!m_outerEdgeHeldSince)
        m_outerEdgeHeldSince = m_scheduler.uptime();
}

// True while a switch has been seen that judgeSpaceSwitch did not credit to the drag.
bool MouseInteractionService::spaceSwitchedDuringDrag() const
{
    return m_windowManager.activeSpaceSwitches() != m_dragSpaceSwitches;
}

// The single point where a candidate becomes a window move, reached from a motion or, for a quick
// drag, from the release. It records the desktop shown now, which is where a drop is returned if
// the window manager switches away afterwards.
void MouseInteractionService::activateDrag(const Rect &frame)
{
    cancelPendingSnapDrop();
    m_dragIsWindowMove = true;
    m_dragSpace = m_windowManager.shownDesktopSpace();
    diagnose(
        QStringLiteral("window_drag_started"), m_dragStart,
        {{QStringLiteral("window_frame"), IssueDemoEvent::describe(frame)},
         {QStringLiteral("window_id"), m_dragWindowID ? QString::number(*m_dragWindowID) : QStringLiteral("unknown")},
         {QStringLiteral("recognition"),
          m_dragStartedInTitleBar ? QStringLiteral("title_bar") : QStringLiteral("observed_window_move")}});
    // A Dock preview left open would lie over the windows and screen edges the drag is heading
    // for.
    dismissDockPreview(false);
}

// Settles the flick first, then decides between a snap, a size restore and nothing. Each early
// exit ends with cleared drag state, either here or in followSpaceChange.
void MouseInteractionService::handleMouseUp(const PointerEvent &event, Point point)
{
    handleDockFlickRelease(event, point);
    // Fixes the pointer position for a running size restore before any early return, so the
    // restore stops following a pointer that no longer holds the window.
    if (m_dragRestorePointer)
        m_dragRestorePointer->released = point;

    if (!m_preferences.masterEnabled.value() || !tracksWindowDrags() || shakeTriggered() || !isDragCandidate()) {
        resetDrag();
        return;
    }
    if (!followSpaceChange(point))
        return;
    // The window may have vanished between the last motion and the release; then there is nothing
    // left to place.
    const auto current = m_windowManager.windowFrame(*m_dragWindow);
    if (!current) {
        resetDrag();
        return;
    }
    if (m_dragSizeRestoration == DragSizeRestoration::pending)
        m_dragInitialFrame = current;
    // A recognised move was judged by the frames read while the button was held. Read after the
    // release, the frame may already be the window manager's answer to it (a tile of its own).
    if (!m_dragIsWindowMove) {
        // A drag too quick for a motion to recognise can still snap, if the frame after the
        // release proves the move.
        if (!Policy::canSnapOnRelease(false, m_dragStartedInTitleBar, *m_dragInitialFrame, *current)) {
            resetDrag();
            return;
        }
        // Does what a recognised motion would have done, so the drop that follows finds the same
        // state and diagnostics.
        activateDrag(*current);
    }

    // The release point and time complete the samples. The result only shapes how the window
    // travels, not which zone is chosen.
    const auto velocity = WindowDragMomentumPolicy::releaseVelocity(m_dragVelocitySamples, point, event.timestamp);
    const bool dropped = decideDrop(event, point, velocity);
    // The window manager took the window to another desktop although the zone was held, so the
    // drop notes where to bring it back. The pending drop is tested too, because scheduling may
    // have declined even though a target was found.
    if (dropped && m_pendingSnapDrop && m_dragSpace && spaceSwitchedDuringDrag()) {
        const auto windowID =
            m_dragWindowID ? m_dragWindowID : m_windowManager.windowIdentifier(*m_dragWindow, *current);
        if (windowID)
            m_pendingSnapDrop->returnTo = std::pair(*windowID, *m_dragSpace);
    }
    if (!dropped) {
        diagnose(QStringLiteral("window_drag_finished_without_snap"), point,
                 {{QStringLiteral("option_drag_left_to_macos"),
                   edgeSnapReach(event.modifierFlags) ? QStringLiteral("false") : QStringLiteral("true")},
                  {QStringLiteral("left_to_window_manager"),
                   m_dragWindowManagerTilesEdges.value_or(false) ? QStringLiteral("true") : QStringLiteral("false")}});
        // For a drag whose restore had not begun, the size is given back at the release point. If
        // one was already requested, this call returns at once.
        restoreSizeOnDragAway(point, *current, true);
    }
    // A restore waiting for the window manager's move to end writes now, unless a layout takes
    // the window.
    if (m_dragRestorePointer)
        m_dragRestorePointer->ended.resolve(!dropped);
    // Has to follow the answer given to ended above, since resetDrag resolves it with false. It
    // does not touch the pending drop, which is how the drop outlives the drag.
    resetDrag();
}

// Gives a window dragged out of a snap its earlier size back, at most once per drag. The write
// runs asynchronously and follows the pointer through a shared object, so the release, the reset
// and the destructor can each tell it that the drag is over.
void MouseInteractionService::restoreSizeOnDragAway(Point point, const Rect &frame, bool released)
{
    if (m_dragSizeRestoration != DragSizeRestoration::none || !isFeatureEnabled(ProductFeature::edgeSnap)
        || !m_preferences.edgeSnapRestoresSizeOnDragAway.value() || !isDragCandidate())
        return;
    const auto restore = m_windowManager.restoreSizeForDragAway(*m_dragWindow, *m_dragInitialFrame, m_dragWindowID);
    if (!restore)
        return;
    const auto [windowID, size] = *restore;
    // Set before the request goes out, so the size check is already off when the first resized
    // frame is read.
    m_dragSizeRestoration = DragSizeRestoration::pending;
    // The callback compares this number with the current one. resetDrag raises it, so an answer
    // that comes after the drag cannot overwrite the baseline of the next one.
    const auto generation = m_dragGeneration;
    auto pointer = std::make_shared<DragRestorePointer>();
    if (released)
        pointer->released = point;
    m_dragRestorePointer = pointer;
    diagnose(QStringLiteral("drag_restore_size_requested"), point,
             {{QStringLiteral("restored_size"), truncatedPair(size.width, size.height, QLatin1Char('x'))}});

    const auto &geometry = m_windowManager.screenGeometry();
    const Lifetime::Token alive = m_lifetime;
    // The restore may outlive this service and the window service: both are held weakly, and
    // once either is gone the last answer stands.
    auto pointerLocation = [this, alive, pointer, windows = &m_windowManager,
                            windowsAlive = m_windowManager.lifetime()]() -> Point {
        // Once the release point is stored, only the window service is needed, for the conversion;
        // before that, this service must be alive as well to ask for the live pointer. With
        // neither condition met and no earlier answer, the origin is returned.
        if (windowsAlive.expired() || (alive.expired() && !pointer->released))
            return pointer->lastAnswer.value_or(Point{});
        const auto &geometry = windows->screenGeometry();
        pointer->lastAnswer =
            geometry.accessibilityPoint(pointer->released ? *pointer->released : m_options.currentPointerLocation());
        return *pointer->lastAnswer;
    };
    // Where the press met the window, carried to the frame read now. A frame read can lag or
    // lead the pointer event in hand (the window manager moves the window for its own copy of
    // the motions), but the press and the frame read at it belong together.
    const Point pressed = geometry.accessibilityPoint(m_dragStart);
    // The press offset is added to the present frame. With the frame's left edge at 100 at the
    // press, the press at x 150 and the edge now at 130, the grab point is 130 + 150 - 100 = 180,
    // still 50 from the edge.
    const Point grab{frame.minX() + pressed.x - m_dragInitialFrame->minX(),
                     frame.minY() + pressed.y - m_dragInitialFrame->minY()};
    m_windowManager.restoreSize(size, *m_dragWindow, windowID, grab, frame, std::move(pointerLocation), pointer->ended,
                                [this, alive, generation](std::optional<Rect> finalFrame) {
                                    if (alive.expired() || m_dragGeneration != generation)
                                        return;
                                    // Without the restored frame the press frame would reject the
                                    // drag as resized by the restore itself: the size check stays
                                    // off for this drag.
                                    if (!finalFrame)
                                        return;
                                    // Switches the size check on again, with the restored frame
                                    // stored as its baseline in the same step. If one changed
                                    // without the other, the next read would see a resize.
                                    m_dragSizeRestoration = DragSizeRestoration::finished;
                                    m_dragInitialFrame = finalFrame;
                                });
}

// Tests the lowest bit of the button mask: 3 gives true, 2 gives false.
bool MouseInteractionService::leftMouseButtonHeld() const
{
    // Unknown counts as held: the frame is then judged as read while the button was down.
    return m_options.pressedMouseButtons().value_or(1) & 1;
}

// Pressing or releasing a key sends no pointer motion, so the preview is worked out again at the
// last drag point. After a warp the held preview stays as it is, and a shaken drag shows none.
void MouseInteractionService::handleModifierFlagsChanged()
{
    if (m_preferences.masterEnabled.value() && m_dragIsWindowMove && m_dragWindow && !shakeTriggered()
        && m_lastDragPoint && !m_pointerLanding) {
        updateDropPreview(*m_lastDragPoint);
        trackOuterEdgeHold(*m_lastDragPoint);
    }
}

void MouseInteractionService::handleMouseMoved(Point point)
{
    // Plain motion means no button is down, so a candidate still present has lost its release. It
    // is dropped without snapping, since nothing tells where the button was let go.
    if (isDragCandidate()) {
        resetDrag();
        dropPendingDockFlick();
    }
    cancelPendingDockFlickIfMoved(point);
    updateDockHover(point, false);
}

// The reset comes first because it also clears the previews and a running restore; the second call
// adds the reason to the diagnostics.
void MouseInteractionService::rejectDrag(Point point, const QString &reason)
{
    resetDrag();
    abandonDragCandidate(point, reason);
}

// Clears just the window and its press frame and reports why. The read count and time stay, so a
// rejected press keeps using the same allowance until the next reset.
void MouseInteractionService::abandonDragCandidate(Point point, const QString &reason)
{
    m_dragWindow.reset();
    m_dragInitialFrame.reset();
    diagnose(QStringLiteral("window_drag_candidate_rejected"), point, {{QStringLiteral("reason"), reason}});
}

// Returns drag state, previews and monitors to rest, and may be called when no drag is under way.
// The press point, press time and switch counters keep their old values, as beginDragCandidate
// writes them anew before they are used.
void MouseInteractionService::resetDrag()
{
    m_dragWindow.reset();
    m_dragWindowID.reset();
    m_dragInitialFrame.reset();
    m_dragVisibleFrame.reset();
    m_dragStartedInTitleBar = false;
    m_dragIsWindowMove = false;
    m_dragCandidateAXReadCount = 0;
    m_dragMoveRecognitionAXReadCount = 0;
    m_dragHeldReadsCounted = 0;
    m_lastDragRecognitionAXReadTime.reset();
    m_edgeTarget.reset();
    m_islandAction.reset();
    m_lastReportedIslandAction.reset();
    m_edgePreview.hide();
    m_snapIsland.hide();
    resetShake();
    m_dragVelocitySamples.clear();
    m_dragPointerJumped = false;
    m_dragUntiledByWindowManager = false;
    m_dragFoundHeldInPlace = false;
    m_dragSpace.reset();
    m_pointerLanding.reset();
    m_heldEdgeTarget.reset();
    m_lastDragPoint.reset();
    m_outerEdgeHeldSince.reset();
    m_dragSystemTilesOptionDrags.reset();
    m_dragWindowManagerTilesEdges.reset();
    m_modifierMonitor.stop();
    m_dragSizeRestoration = DragSizeRestoration::none;
    // Makes a restore callback still on its way recognise that its drag is over.
    ++m_dragGeneration;
    if (m_dragRestorePointer)
        m_dragRestorePointer->ended.resolve(false);
    m_dragRestorePointer.reset();
    // Drops what prepareDragRestore may have kept at the press, so it cannot be applied to a later
    // drag.
    m_windowManager.discardDragRestorePreparation();
}

// --- Edge Snap and Snap Island ---------------------------------------------------------------

std::optional<EdgeSnapReach> MouseInteractionService::edgeSnapReach(std::uint64_t modifierFlags)
{
    // Works out how far Edge Snap reaches for this drag with these keys; an empty result means the
    // drag is left to the system.
    const bool holdOption = m_preferences.edgeSnapAnywhereWithOption.value();
    bool systemTiles = false;
    if ((modifierFlags & optionFlag) && holdOption) {
        // Asked only when Option is held and the preference uses it, then kept until the reset, so
        // the answer cannot change halfway through a drag.
        if (!m_dragSystemTilesOptionDrags)
            m_dragSystemTilesOptionDrags = m_options.systemTilesOptionDrags();
        systemTiles = *m_dragSystemTilesOptionDrags;
    }
    return EdgeSnapReachRule::forDrag(modifierFlags, holdOption, systemTiles);
}

// Used by both the preview and the drop, so the two follow the same rules. An empty result means
// no zone, an Edge Snap that is off, or a drop that belongs to the system or the window manager.
std::optional<EdgeSnapTarget> MouseInteractionService::resolvedEdgeTarget(Point point, std::uint64_t modifierFlags)
{
    if (!isFeatureEnabled(ProductFeature::edgeSnap))
        return std::nullopt;
    const auto reach = edgeSnapReach(modifierFlags);
    if (!reach)
        return std::nullopt;
    QList<EdgeSnapScreen> screens;
    for (const auto &snapshot : m_windowManager.screenGeometry().snapshots())
        screens.append({snapshot.frame, snapshot.visibleFrame});
    // The current target is passed in beside the point, so the resolver can take the zone already
    // held into account.
    auto target = EdgeSnapResolver::target(point, screens, m_preferences.edgeSnapConfiguration(), m_edgeTarget, *reach);
    // Never a preview of a frame the window manager overrules at the drop.
    if (target && target->reach == EdgeSnapReach::edges && windowManagerTilesEdgeDrops())
        return std::nullopt;
    return target;
}

bool MouseInteractionService::windowManagerTilesEdgeDrops()
{
    // The question may cost a run of a settings tool, so the answer is kept for the drag and
    // callers ask as late as they can.
    if (!m_dragWindowManagerTilesEdges) {
        const auto tiling = m_options.windowManagerEdgeTiling();
        m_dragWindowManagerTilesEdges = tiling && tiling->enabled;
        // The flag is only exchanged when tiling is on, so the warning appears once per service
        // and is not used up by a drag without tiling.
        if (*m_dragWindowManagerTilesEdges && !std::exchange(m_windowManagerTilingTold, true))
            qCWarning(lcPointer).noquote()
                << QStringLiteral("%1 tiles a window dropped at a screen edge itself (%2 is on): Edge Snap leaves "
                                  "those drops to it. Turn that setting off to use these snap zones.")
                       .arg(tiling->windowManager, tiling->setting);
    }
    return *m_dragWindowManagerTilesEdges;
}

// The pointer test comes first, so the window manager is asked only when the pointer is high
// enough. Cocoa y grows upward: with the work area's top at 1055, a pointer at 1055 or above may
// belong to the manager, one at 1054 does not.
bool MouseInteractionService::windowManagerTakesDropAtTop(Point point, const Rect &cocoaVisibleFrame)
{
    // marco and metacity maximize a window dropped with the pointer on the work area's top row or
    // above it (over a top panel), and nowhere below: a row lower the drop is the island's.
    return point.y >= cocoaVisibleFrame.maxY() && windowManagerTilesEdgeDrops();
}

// Converts the visible area before the layout is computed, so the frame comes out in accessibility
// coordinates with the user's gap applied.
std::optional<Rect> MouseInteractionService::previewFrame(WindowAction action, const Rect &cocoaVisibleFrame) const
{
    return WindowLayoutDestination::quantizedFrame(
        action, m_windowManager.screenGeometry().accessibilityRect(cocoaVisibleFrame), m_preferences.snapGap.value());
}

void MouseInteractionService::updateSnapIsland(Point point)
{
    const auto &geometry = m_windowManager.screenGeometry();
    // Straight-line distance from the press, not the path covered: a drag that comes back close to
    // its start hides the island again.
    const double travel = std::hypot(point.x - m_dragStart.x, point.y - m_dragStart.y);
    if (isFeatureEnabled(ProductFeature::snapIsland) && travel > islandMinimumTravel) {
        if (const auto screen = geometry.screenContainingCocoaPoint(point);
            screen && !windowManagerTakesDropAtTop(point, geometry.placementFrame(*screen))) {
            // The island returns the action under the pointer, if there is one; it can be on show
            // with no action chosen.
            m_islandAction = m_snapIsland.update(*screen, point, m_preferences.snapIslandOnlyNearNotch.value(),
                                                 m_preferences.snapIslandConfiguration.value(),
                                                 m_preferences.snapIslandOnlyNotchedDisplays.value());
            return;
        }
    }
    // Reached when the feature is off, the travel is too short, the point is on no screen, or the
    // window manager takes the drop. Hiding and clearing go together so no action survives an
    // island that is not visible.
    m_snapIsland.hide();
    m_islandAction.reset();
}

// Chooses one owner for the shared preview: an island action under the pointer, then the area
// where the island holds edge zones back, then Edge Snap. Branches without Edge Snap clear
// m_edgeTarget, so a zone left behind is not taken as held by later steps.
void MouseInteractionService::updateDropPreview(Point point)
{
    const bool islandEnabled = isFeatureEnabled(ProductFeature::snapIsland);
    if (islandEnabled && m_islandAction && m_snapIsland.containsPointer(point)) {
        m_edgeTarget.reset();
        // The action already on show is left alone, so motion within one island tile does not
        // restart the preview.
        if (m_edgePreview.currentAction() == m_islandAction && m_edgePreview.isVisible())
            return;
        const auto &geometry = m_windowManager.screenGeometry();
        const auto screen = geometry.screenContainingCocoaPoint(point);
        const auto frame = screen ? previewFrame(*m_islandAction, geometry.placementFrame(*screen)) : std::nullopt;
        if (frame)
            m_edgePreview.show(*frame, *m_islandAction);
        else
            m_edgePreview.hide();
        return;
    }
    if (islandEnabled && m_snapIsland.suppressesEdgeSnap(point)) {
        m_edgeTarget.reset();
        m_edgePreview.hide();
        return;
    }
    if (isFeatureEnabled(ProductFeature::edgeSnap)) {
        updateEdgeTarget(point);
        return;
    }
    m_edgeTarget.reset();
    m_edgePreview.hide();
}

// Refreshes the edge zone and its preview, and does nothing when neither has changed.
void MouseInteractionService::updateEdgeTarget(Point point)
{
    // The keys matter only to the Option reach: without it no state is read on each motion.
    const std::uint64_t flags = m_preferences.edgeSnapAnywhereWithOption.value() ? m_options.currentModifierFlags() : 0;
    const auto target = resolvedEdgeTarget(point, flags);
    const std::optional<WindowAction> targetAction =
        target ? std::optional<WindowAction>(target->action) : std::nullopt;
    // The preview is compared as well as the target, because the island may have used it since:
    // the zone can be the same while the preview still shows an island action.
    if (target == m_edgeTarget && m_edgePreview.currentAction() == targetAction)
        return;
    m_edgeTarget = target;
    diagnose(QStringLiteral("edge_snap_target_changed"), point,
             {{QStringLiteral("action"), actionName(targetAction)},
              {QStringLiteral("reach"), target ? rawValue(target->reach) : QStringLiteral("none")},
              {QStringLiteral("screen_frame"),
               target ? IssueDemoEvent::describe(target->screen.frame) : QStringLiteral("none")}});
    // A target for which no layout frame can be computed hides the preview but stays stored.
    const auto frame = target ? previewFrame(target->action, target->screen.visibleFrame) : std::nullopt;
    if (frame)
        m_edgePreview.show(*frame, target->action);
    else
        m_edgePreview.hide();
}

// Key changes can alter the zone only in a recognised move with Edge Snap and its Option setting
// on, so the modifier monitor runs only then. It is checked on each motion, which picks up a
// preference changed in mid-drag.
void MouseInteractionService::syncModifierMonitor()
{
    if (m_dragIsWindowMove && isFeatureEnabled(ProductFeature::edgeSnap)
        && m_preferences.edgeSnapAnywhereWithOption.value()) {
        if (!m_modifierMonitor.isRunning())
            m_modifierMonitor.start();
    } else {
        m_modifierMonitor.stop();
    }
}

// Returns true when a drop has been handed on for scheduling. The same priority as in the preview
// applies, so what was shown is what is chosen: a held zone after a warp, then the island, then an
// edge.
bool MouseInteractionService::decideDrop(const PointerEvent &event, Point point, MotionVector releaseVelocity)
{
    // Where the window manager put the pointer: the zone held before, or nothing.
    if (m_pointerLanding) {
        // After a warp the release point lies where the manager put the pointer, so resolving a
        // zone there would pick the wrong one. The zone stored before the jump is used instead.
        if (!m_heldEdgeTarget || !isFeatureEnabled(ProductFeature::edgeSnap))
            return false;
        scheduleEdgeDrop(*m_heldEdgeTarget, point, releaseVelocity);
        return true;
    }
    const auto &geometry = m_windowManager.screenGeometry();
    // The release may lie somewhere no motion reported, so the island is updated again for this
    // very point.
    updateSnapIsland(point);
    const bool islandEnabled = isFeatureEnabled(ProductFeature::snapIsland);
    if (islandEnabled && m_snapIsland.isShown() && m_snapIsland.frame().contains(point)) {
        if (const auto action = m_snapIsland.updateSelection(point)) {
            std::optional<Rect> visibleFrame;
            std::optional<MotionVector> direction;
            if (const auto screen = geometry.screenContainingCocoaPoint(point)) {
                visibleFrame = geometry.accessibilityRect(geometry.placementFrame(*screen));
                // The island sits at the top of the screen, so its drops take the direction of a
                // drag toward the top zone.
                direction = motion(assistingDirectionInCocoa(EdgeSnapZone::top, m_dragStart, screen->frame));
            }
            scheduleSnapDrop(*action, ProductFeature::snapIsland, *m_dragWindow, m_dragWindowID, visibleFrame,
                             QStringLiteral("snap_island_dropped"), point, releaseVelocity, direction, {});
            return true;
        }
    }
    // Beside the island an edge zone is held back at the release too, or a window could snap
    // although no preview was shown.
    if (islandEnabled && m_snapIsland.suppressesEdgeSnap(point))
        return false;
    if (!isFeatureEnabled(ProductFeature::edgeSnap))
        return false;
    // Uses the keys carried by the release event rather than the current state, which may have
    // changed by the time the event is handled.
    const auto target = resolvedEdgeTarget(point, event.modifierFlags);
    if (!target)
        return false;
    scheduleEdgeDrop(*target, point, releaseVelocity);
    return true;
}

void MouseInteractionService::scheduleEdgeDrop(const EdgeSnapTarget &target, Point point, MotionVector releaseVelocity)
{
    std::optional<MotionVector> direction;
    // Only a drop at an edge has a direction toward that edge; for a wider reach it stays empty.
    // Expects a current drag window, which decideDrop's caller has checked.
    if (target.reach == EdgeSnapReach::edges)
        direction = motion(assistingDirectionInCocoa(target.zone, m_dragStart, target.screen.frame));
    scheduleSnapDrop(target.action, ProductFeature::edgeSnap, *m_dragWindow, m_dragWindowID,
                     m_windowManager.screenGeometry().accessibilityRect(target.screen.visibleFrame),
                     QStringLiteral("edge_snap_dropped"), point, releaseVelocity, direction,
                     {{QStringLiteral("reach"), rawValue(target.reach)}});
}

// Packs the drop and runs it from a timer instead of placing the window inside the release
// handler, which still has to note a desktop to return to and clear the drag.
void MouseInteractionService::scheduleSnapDrop(WindowAction action, ProductFeature feature, AXElement window,
                                               std::optional<std::uint32_t> preferredWindowID,
                                               std::optional<Rect> targetVisibleFrame, const QString &diagnosticName,
                                               Point point, std::optional<MotionVector> releaseVelocity,
                                               std::optional<MotionVector> assistingDirection,
                                               QMap<QString, QString> diagnosticDetails)
{
    // At most one drop is pending: the earlier one is cancelled before the feature test, so it
    // goes even if the new one is refused.
    cancelPendingSnapDrop();
    if (!isFeatureEnabled(feature))
        return;
    m_pendingSnapDropFeature = feature;
    auto drop = std::make_shared<SnapDrop>(SnapDrop{.action = action,
                                                    .feature = feature,
                                                    .window = window,
                                                    .preferredWindowID = preferredWindowID,
                                                    .targetVisibleFrame = targetVisibleFrame,
                                                    .requestedAt = m_scheduler.uptime(),
                                                    .releaseVelocity = releaseVelocity,
                                                    .assistingDirection = assistingDirection,
                                                    .diagnosticName = diagnosticName,
                                                    .point = point,
                                                    .details = std::move(diagnosticDetails)});
    // Runs once the release has been handled completely.
    drop->timer =
        m_scheduler.after(0, [this, alive = Lifetime::Token(m_lifetime), drop] { runSnapDrop(this, alive, drop); });
    // The timer runs after this handler has finished, so handleMouseUp can still add the desktop
    // to return to through this pointer.
    m_pendingSnapDrop = std::move(drop);
}

void MouseInteractionService::cancelPendingSnapDrop()
{
    if (m_pendingSnapDrop) {
        // The flag covers a coroutine past its timer, the cancel one whose timer has not fired.
        // Clearing the members alone would stop neither.
        m_pendingSnapDrop->cancelled = true;
        m_scheduler.cancel(m_pendingSnapDrop->timer);
    }
    m_pendingSnapDrop.reset();
    m_pendingSnapDropFeature.reset();
}

// The token and the drop are taken by value and live in the coroutine frame, so they stay valid
// across the wait even if the service is destroyed. self may only be used after the token has been
// tested.
QCoro::Task<> MouseInteractionService::runSnapDrop(MouseInteractionService *self, Lifetime::Token alive,
                                                   std::shared_ptr<SnapDrop> drop)
{
    // A drop is still wanted if the service lives, nobody cancelled it and its feature is enabled.
    // The token is tested first because the feature test reads the service.
    const auto current = [self, &alive, &drop]() -> MouseInteractionService * {
        if (alive.expired() || drop->cancelled || !self->isFeatureEnabled(drop->feature))
            return nullptr;
        return self;
    };
    auto *service = current();
    if (!service)
        co_return;
    if (service->m_options.beforeSnapDrop) {
        co_await service->m_options.beforeSnapDrop();
        // While suspended, a new press, a changed preference or the destructor may have ended the
        // drop, so the earlier answer no longer counts.
        service = current();
        if (!service)
            co_return;
    }
    // Back to the desktop where the drag started, with the window, before it is placed there.
    if (drop->returnTo)
        drop->details.insert(QStringLiteral("returned_to_space"),
                             service->m_windowManager.returnToSpace(drop->returnTo->first, drop->returnTo->second)
                                 ? QStringLiteral("true")
                                 : QStringLiteral("false"));
    // The request time, velocity and direction saved at the release go along, since the drag
    // members may already describe another drag. The callback keeps the drop alive until the
    // result is reported.
    service->m_windowManager.apply(drop->action, drop->window, WindowTransitionFallbackMode::snapDrop,
                                   drop->preferredWindowID, drop->targetVisibleFrame, drop->requestedAt,
                                   drop->releaseVelocity, drop->assistingDirection,
                                   [self, alive, drop](bool succeeded) {
                                       if (!alive.expired())
                                           self->finishSnapDrop(*drop, succeeded);
                                   });
    // The service is tested again after the calls above, and the pending drop is compared by
    // identity, so a newer drop scheduled in the meantime is not cleared by the older one.
    if (!alive.expired() && self->m_pendingSnapDrop == drop) {
        self->m_pendingSnapDrop.reset();
        self->m_pendingSnapDropFeature.reset();
    }
}

void MouseInteractionService::finishSnapDrop(const SnapDrop &drop, bool succeeded)
{
    // Only a placement that worked counts as use of the feature; the diagnostic below is sent for
    // failures too.
    if (succeeded && m_onFeatureUsed)
        m_onFeatureUsed(drop.feature);
    auto details = drop.details;
    details.insert(QStringLiteral("action"), rawValue(drop.action));
    details.insert(QStringLiteral("succeeded"), succeeded ? QStringLiteral("true") : QStringLiteral("false"));
    // Whole numbers are enough here: a velocity of -812.6 and 40.9 is written as "-812,40".
    details.insert(QStringLiteral("release_velocity"),
                   drop.releaseVelocity
                       ? truncatedPair(drop.releaseVelocity->dx, drop.releaseVelocity->dy, QLatin1Char(','))
                       : QStringLiteral("none"));
    // A direction has small components, so two decimals are kept; cutting 0.71 to a whole number
    // would leave 0.
    details.insert(QStringLiteral("assisting_direction"),
                   drop.assistingDirection
                       ? QString::asprintf("%.2f,%.2f", drop.assistingDirection->dx, drop.assistingDirection->dy)
                       : QStringLiteral("none"));
    diagnose(drop.diagnosticName, drop.point, std::move(details));
}

// --- Diagnostics -------------------------------------------------------------------------------

void MouseInteractionService::diagnose(const QString &name, std::optional<Point> point, QMap<QString, QString> details)
{
    // Only the two monitor states go to the log as well; the other names reach the handler alone,
    // which keeps messages about each drag out of the log.
    if (name == QLatin1String("pointer_monitor_recovered") || name == QLatin1String("pointer_monitor_unavailable"))
        qCInfo(lcPointer, "%s", qUtf8Printable(name));
    if (point)
        details.insert(QStringLiteral("pointer_cocoa"), QString::asprintf("x=%.1f,y=%.1f", point->x, point->y));
    // Without a handler the event is dropped. The details are moved out here, as the last step,
    // once the pointer position has been added.
    if (diagnosticEventHandler)
        diagnosticEventHandler(IssueDemoEvent{QStringLiteral("pointer"), name, std::move(details)});
}

} // namespace Vorazar
