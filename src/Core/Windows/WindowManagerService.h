#pragma once

#include "Core/Accessibility/WindowAccessibilityTarget.h"
#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/MenuScanDisplaySet.h"
#include "Core/Windows/MenuTargetScanResult.h"
#include "Core/Windows/Inventory/OtherSpaceWindowFilter.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/Activation/WindowActivationRetryPolicy.h"
#include "Core/Windows/WindowApplication.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Core/Windows/WindowFinishedTransition.h"
#include "Core/Windows/WindowFrameTransitionRequest.h"
#include "Core/Windows/WindowImmediatePlacement.h"
#include "Core/Windows/WindowInteractionBackend.h"
#include "Core/Windows/Inventory/WindowInventoryCaches.h"
#include "Core/Windows/WindowMenuItem.h"
#include "Core/Windows/Inventory/WindowMetadataMatcher.h"
#include "Core/Windows/WindowRestoreSizeMemory.h"
#include "Core/Windows/WindowServiceSettings.h"
#include "Core/Windows/WindowSpaceMembership.h"
#include "Core/Windows/WindowSwitcherHistory.h"
#include "Core/Windows/WindowVisibilityState.h"
#include "Features/Animations/MotionVector.h"
#include "Features/Animations/WindowAnimationCommitFrames.h"
#include "Features/Animations/WindowDragRestoreMotion.h"
#include "Features/Animations/WindowFrameWriteOrder.h"
#include "Features/Animations/WindowProxyAnimationOutcome.h"
#include "Features/Animations/WindowProxyAnimationTimings.h"
#include "Features/Animations/WindowProxyDisplayCoverage.h"
#include "Features/Animations/WindowProxyRetargetReservation.h"
#include "Features/Animations/WindowTransitionPolicy.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Features/Diagnostics/PlacementRefusal.h"
#include "Features/Diagnostics/WindowTransitionReport.h"
#include "Features/Layouts/SplitCycleResolver.h"
#include "Features/Layouts/WindowAction.h"
#include "Platform/AXValue.h"
#include "Platform/WindowAccessibilityAttribute.h"
#include "Platform/Workspace.h"
#include "Shared/Completion.h"
#include "Shared/GuardedHandle.h"
#include "Shared/Lifetime.h"
#include "Shared/Logging.h"
#include "Shared/Published.h"
#include "Shared/Signal.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace Vorazar {

class AnimationDiagnostics;
class FrameAnimationSlot;
class NativeWindowTilingService;
class Scheduler;
class WindowThumbnailCaptureCache;
class WindowThumbnailCaptureResult;
class WindowAccessibilityExecutor;
class WindowActionResultDelivery;
class WindowActivationCoordinator;
class WindowDragRestoreDriving;
class WindowProxyAnimationController;
class WindowProxyAnimationDriving;
class WindowProxyCommitGating;
class WindowProxyTransitionCoordinator;
class WindowTilingCoordinator;
class WindowTilingStaging;
class WindowMenuTraversalBudget;

namespace Platform {
class Accessibility;
class Displays;
class WindowServer;
} // namespace Platform

namespace Testing {
class WindowManagerServiceProbe;
} // namespace Testing

// The placement-environment journal's entries; an empty one records nothing.
struct WindowServicePlacementEnvironment {
    // Every published transition report.
    std::function<void(const WindowTransitionReport &)> recordPlacement;
    // An application kept another frame than the one written (accessibility space).
    std::function<void(const QUuid &transitionID, const std::optional<QString> &bundleIdentifier, Rect requested,
                       Rect observed, Rect adopted)>
        recordAdoptedApplicationSize;
    // A failed transition's window reached its target later.
    std::function<void(const QUuid &transitionID, Rect observed)> recordLateLanding;
};

// What the window service hands the proxy animation controller it has built.
struct WindowProxyAnimationSetup {
    // Warm captures up from the start: no other driver was given, and the master switch and
    // window animations are both on.
    bool automaticallyPrewarm = false;
    // The placement journal's entry for a size an application insisted on.
    std::function<void(const QUuid &transitionID, const std::optional<QString> &bundleIdentifier, Rect requested,
                       Rect observed, Rect adopted)>
        recordAdoptedApplicationSize;
};

// Collaborators a caller may give the window service; it builds each one left absent.
struct WindowServiceCollaborators {
    // Default: accessibility trust asked of the client, no screen-recording permission,
    // no reduced motion, and no hooks.
    std::optional<WindowInteractionBackend> interactionBackend;
    // Reads and writes the frames of transitions. Default: one of the service's own, started and
    // stopped with the service; one given here is its owner's to start.
    WindowAccessibilityExecutor *compositorAccessibility = nullptr;
    // Gives the default compositor executor's worker its client, with a display connection of its
    // own; called on that thread. Writes and waits then run there, off the main thread (see
    // WindowAccessibilityExecutor). None: that executor has no worker, and its reads and writes
    // run on the main thread.
    std::function<std::unique_ptr<Platform::Accessibility>()> compositorWorkerAccessibility;
    // The executor of the process on which frame-write sessions open and close, shared with
    // whatever else writes frames. Default: the compositor executor.
    WindowAccessibilityExecutor *frameTransactions = nullptr;
    // Writes the animation event log. Default: none; events then reach only the handler.
    AnimationDiagnostics *animationDiagnostics = nullptr;
    // The system log for the "Windowing" lines. Default: the lcWindowing category.
    LogSink *log = nullptr;
    WindowServicePlacementEnvironment placementEnvironment;
    // Where the pointer is (Cocoa space), asked by the menu target scan for the display under
    // it. Default: unknown; the main display then stands in.
    std::function<std::optional<Point>()> pointerLocation;
    // Builds the stages of tilings. Default: the stand-in, which builds none.
    std::shared_ptr<WindowTilingStaging> tilingStaging;
    // The window thumbnails of the switcher and the previews. Default: a cache without a
    // capture, whose requests end unavailable; the application gives the real one.
    std::shared_ptr<WindowThumbnailCaptureCache> thumbnailCaptureCache;
    // The cover of drag-away restores. Default: the stand-in, which never covers.
    std::shared_ptr<WindowDragRestoreDriving> dragRestoreDriver;
    // Builds the proxy animation controller. None: the service has no controller, so nothing is
    // warmed up and no proxy runs without a driver.
    std::function<std::shared_ptr<WindowProxyAnimationController>(WindowProxyAnimationSetup)> proxyAnimation;
    // Runs the proxy animations in the controller's place. Default: the controller.
    std::shared_ptr<WindowProxyAnimationDriving> proxyDriver;
    // Gates the writes under the proxy in the controller's place. Default: the controller's gate.
    std::shared_ptr<WindowProxyCommitGating> proxyCommitGate;
    // Whether the platform can show a captured proxy of a window. None: it cannot.
    std::function<bool()> screenCaptureAvailable;
};

// The one window service: every window command, transition, tiling, inventory query and
// activation passes through it. Main thread only.
// Its parts and the files they live in: HACKING.md, "The window service and its files".
class WindowManagerService : public QObject {
    Q_OBJECT
    // Tests reach the state that only later subsystems fill (a preparing proxy, drag restores,
    // screen capture) through this one door.
    friend class Testing::WindowManagerServiceProbe;
    // What every owned part's host forwards to the service, and what a frame-animation part's does.
    template <class Interface>
    class PartHost;
    template <class Interface>
    class FrameAnimationPartHost;

public:
    // The live system the service works on; each must outlive the service.
    struct System {
        Platform::Accessibility &accessibility;
        Platform::Workspace &workspace;
        Platform::WindowServer &windowServer;
        Platform::Displays &displays;
        // Uptime for the caches; the waits of later operations.
        Scheduler &scheduler;
    };

    using PlacementEnvironment = WindowServicePlacementEnvironment;
    using Collaborators = WindowServiceCollaborators;

    // The window-server list prepared for matching, built once per read of the list.
    using WindowMetadataBuckets = Vorazar::WindowMetadataBuckets;

    // Does no I/O; start() does.
    WindowManagerService(WindowServiceSettings preferences, System system, Collaborators collaborators = {},
                         QObject *parent = nullptr);
    ~WindowManagerService() override;

    // Sets the accessibility messaging timeout of the process (0.25 s on the system-wide element),
    // starts the service's own executors and observes Space and display changes.
    void start();
    // Undoes start(); safe to call twice. A running frame animation is cancelled: it reports
    // itself cancelled and completes with false. An activation's retries end.
    void stop();

    // --- Set by the application controller --------------------------------------------------

    // The application window commands aim at while the menu-bar menu targets it.
    std::optional<std::int32_t> preferredTargetProcessIdentifier() const { return m_preferredTargetProcessIdentifier; }
    void setPreferredTargetProcessIdentifier(std::optional<std::int32_t> pid)
    {
        m_preferredTargetProcessIdentifier = pid;
    }
    // While true (this application's own menu-bar window is open) the focused-window lookups
    // skip this process.
    bool excludesOwnProcess() const { return m_excludesOwnProcess; }
    void setExcludesOwnProcess(bool excludes) { m_excludesOwnProcess = excludes; }

    const WindowInteractionBackend &interactionBackend() const { return m_interactionBackend; }
    // The display geometry the service places windows by.
    const ScreenGeometry &screenGeometry() const { return m_screenGeometry; }
    // Expires when the service's destruction begins: a callback handed to the service that
    // reaches back into it checks this first, as it may be called after the service is gone.
    Lifetime::Token lifetime() const { return m_lifetime; }

    // Whether the proxy capture warm-up may run: only while the master switch and window
    // animations are both on. Handed on to the proxy animation controller.
    bool animationPreparationEnabled() const { return m_animationPreparationEnabled; }
    void setAnimationPreparationEnabled(bool enabled);
    // The proxy animation controller; none when the service was given no way to build one.
    WindowProxyAnimationController *windowProxyAnimation() const { return m_windowProxyAnimation.get(); }
    std::weak_ptr<WindowProxyAnimationController> windowProxyAnimationHandle() const { return m_windowProxyAnimation; }
    // The transition of the frame animation in flight.
    std::optional<QUuid> activeTransitionID() const;

    // --- Menu target scan (WindowMenuTargetScan.cpp) -------------------------------------------

    // The title of the process's preferred window, the fixed layout its frame matches (within 3
    // points, with the gap) and how many windows a tiling would take on its display. Reads only;
    // answers the empty result without accessibility permission or when the token stops.
    QCoro::Task<MenuTargetScanResult> scanMenuTargetState(std::optional<std::int32_t> processIdentifier, double snapGap,
                                                          std::stop_token token = {});
    // Layout detection's tolerance, in points.
    static constexpr double menuScanLayoutTolerance = 3;

    // --- Focused window (WindowFocus.cpp) ----------------------------------------------------

    // The window commands act on: the backend's hook when installed; otherwise the preferred
    // window of the preferred target, the frontmost and the system-focused application in
    // turn, then the window of the focused element. Never this process's own window while
    // excludesOwnProcess is set. Nothing rather than a wrong window.
    std::optional<Platform::AXElement> focusedWindow();

    // The window of an application element that commands should act on.
    static std::optional<Platform::AXElement> preferredWindow(Platform::Accessibility &accessibility,
                                                              Platform::AXElement application);
    // The window holding an element: itself, its "AXWindow", or the first of up to 16 parents
    // whose role is "AXWindow".
    static std::optional<Platform::AXElement> containingWindow(Platform::Accessibility &accessibility,
                                                               Platform::AXElement element);
    static constexpr int maximumParentWalk = 16;

    // --- Switcher history ------------------------------------------------------------------

    const WindowSwitcherHistory &switcherHistory() const { return m_switcherHistory; }
    WindowSwitcherHistory &switcherHistory() { return m_switcherHistory; }

    // --- Window thumbnails (WindowThumbnails.cpp) ----------------------------------------------

    // The cache the switcher, the Dock previews and the App Exposé companion share.
    WindowThumbnailCaptureCache &thumbnailCaptureCache() { return *m_thumbnailCaptureCache; }
    // Thumbnails at scale 2 (the scale the previews are drawn at).
    static constexpr double thumbnailScale = 2;
    // The cached or captured image; nothing when unavailable or deferred.
    QCoro::Task<std::optional<QImage>> snapshot(WindowDescriptor window, Size maximumSize);
    QCoro::Task<WindowThumbnailCaptureResult> snapshotResult(WindowDescriptor window, Size maximumSize);
    // The images of the windows that ended with one, by descriptor id.
    QCoro::Task<QHash<QString, QImage>> snapshots(QList<WindowDescriptor> windows, Size maximumSize);
    // Cached images only, at most maximumAge seconds old (+inf: no limit; none: the cache's
    // time-to-live); never captures.
    QHash<QString, QImage> cachedSnapshots(const QList<WindowDescriptor> &windows, Size maximumSize,
                                           std::optional<double> maximumAge);
    // Warms the capture up before a burst of requests.
    QCoro::Task<> prepareThumbnailCapture();

    // --- Window inventory (WindowInventory.cpp) ----------------------------------------------

    // The windows of one application, front to back. Empty without accessibility permission or
    // when no running application has the identifier.
    QList<WindowDescriptor> windows(std::int32_t processIdentifier, bool includeMinimized, bool includeOtherSpaces);
    // The windows of every regular application, front to back.
    QList<WindowDescriptor> allWindows(bool includeMinimized, bool includeOtherSpaces);
    // One application's windows for the App Exposé companion, front to back: minimized ones
    // and the application's window children included, with their match evidence; no windows
    // of other Spaces.
    QList<WindowDescriptor> appExposeWindows(std::int32_t processIdentifier);
    // The switcher's raw list: one application's windows, or all of them without an
    // identifier; minimized windows included, other Spaces as the switcher's setting says.
    QList<WindowDescriptor> switcherWindowCandidates(std::optional<std::int32_t> processIdentifier);
    // The switcher's list in presentation order: the focused window first (recorded in the
    // history), then by use.
    QList<WindowDescriptor> switcherWindows(std::optional<std::int32_t> processIdentifier);

    // The windows of the given applications joined with the window-server list, front to back.
    QList<WindowDescriptor> windowDescriptors(const QList<Platform::RunningApplication> &applications,
                                              bool includeMinimized, bool includeOtherSpaces,
                                              const WindowMetadataBuckets &buckets);

    // Regular, running applications in the workspace's order; the list is reused for 1 s.
    QList<Platform::RunningApplication> regularRunningApplications();
    // The application-layer window-server list, front to back, read now.
    QList<CGWindowListEntry> cgWindowMetadata();
    // The same, reused for 0.2 s.
    QList<CGWindowListEntry> cachedCGWindowMetadata();
    // The buckets of the cached list; the same object until the list is read again.
    std::shared_ptr<const WindowMetadataBuckets> cachedWindowMetadataBuckets();
    // Drop the caches, so that the next read is fresh (after the service moved a window
    // between Spaces, for one).
    void invalidateCachedRunningApplications();
    void invalidateCachedCGWindowMetadata();

private:
    QList<WindowDescriptor> accessibleWindowDescriptors(const Platform::RunningApplication &application,
                                                        bool includeMinimized,
                                                        const QList<WindowMetadataMatchCandidate> &matchCandidates,
                                                        bool includeApplicationChildren = false);
    QList<WindowDescriptor> otherSpaceWindowDescriptors(const Platform::RunningApplication &application,
                                                        const QList<OtherSpaceWindowCandidate> &candidates,
                                                        const QSet<std::uint32_t> &matchedWindowIDs,
                                                        const QList<Rect> &displayBounds,
                                                        const WindowSpaceNames &spaceNames);

    // This process while excludesOwnProcess is set.
    std::optional<std::int32_t> excludedProcessIdentifier() const;

    // --- State ---------------------------------------------------------------------------
    // Main-thread state, without locks. Caches carry the uptime at which they were read.

    WindowServiceSettings m_preferences;
    Platform::Accessibility &m_accessibility;
    Platform::Workspace &m_workspace;
    Platform::WindowServer &m_windowServer;
    Platform::Displays &m_displays;
    Scheduler &m_scheduler;
    ScreenGeometry m_screenGeometry;
    WindowSpaceMembership m_spaceMembership;
    WindowServerOrdering m_windowServerOrdering;

    std::optional<std::int32_t> m_preferredTargetProcessIdentifier;
    bool m_excludesOwnProcess = false;
    bool m_animationPreparationEnabled = false;
    WindowInteractionBackend m_interactionBackend;
    std::function<std::optional<Point>()> m_pointerLocation; // menu target scan; may be empty

    // The applications, the window-server list and its buckets, read from the live system.
    WindowInventoryCaches m_inventoryCaches;
    WindowSwitcherHistory m_switcherHistory;

    bool m_started = false;

    // === Pointer element resolution, Window-menu selection, window activation ==================
    // PointerElementResolution.cpp, WindowMenuSelection.cpp, WindowElementAccess.cpp.
public:
    // --- Pointer element resolution (PointerElementResolution.cpp) ----------------------------

    // The deepest element under a point of the Cocoa space; nothing when the hit test fails.
    std::optional<Platform::AXElement> elementAtCocoaPoint(Point cocoaPoint);
    // The draggable window under a point: the backend's hook when installed; unresolved without
    // accessibility permission or when nothing is hit.
    PointerWindowResolution draggableWindow(Point cocoaPoint);
    // Whether a window may be dragged into a layout: a standard window or a dialog (or the
    // backend's hook).
    bool isDraggable(Platform::AXElement window);
    // The window an element belongs to for dragging: the element itself, its top-level element,
    // its window, then up to 16 parents.
    PointerWindowResolution containingDraggableWindow(Platform::AXElement element);
    static constexpr int maximumDraggableParentWalk = 16;
    // The screens for the menu target scan, with the one holding the pointer (Cocoa space).
    MenuScanDisplaySet menuScanDisplays(Point pointerCocoaLocation);

    // --- Window-menu selection (WindowMenuSelection.cpp) --------------------------------------

    // A titled menu item found in a menu walk, with its element.
    struct WindowMenuItemElement {
        WindowMenuItemSnapshot snapshot;
        Platform::AXElement element;
    };

    static constexpr double windowMenuSearchSeconds = 0.5;
    static constexpr int windowMenuSearchElements = 150;

    // Presses the window's item in its application's Window menu (or, without one, an item
    // naming the window exactly in another menu), within 0.5 s and 150 menu elements. True when
    // an item was pressed successfully. Uses the descriptor's title only.
    bool activateWindowThroughMenu(const WindowDescriptor &descriptor, Platform::AXElement applicationElement);
    bool activateWindowThroughMenu(const WindowDescriptor &descriptor, Platform::AXElement applicationElement,
                                   WindowMenuTraversalBudget &budget);
    // The titled menu items below a menu-bar item, depth first in menu order; the budget says
    // whether the walk was complete.
    QList<WindowMenuItemElement> windowMenuItems(Platform::AXElement menuBarItem, WindowMenuTraversalBudget &budget);
    // The five attributes of a menu element in one batch (singly when the batch fails), each
    // call within the budget.
    static std::optional<WindowMenuItemAttributes> windowMenuItemAttributes(Platform::Accessibility &accessibility,
                                                                            Platform::AXElement element,
                                                                            WindowMenuTraversalBudget &budget);
    // "AXRole", "AXTitle", "AXEnabled", "AXMenuItemMarkChar", "AXChildren".
    static const QStringList &windowMenuBatchAttributes();

    // --- Window activation (the WindowActivationCoordinator, WindowActivation.cpp) -------------

    // Brings windows forward, with retries, and notes the applications that came forward.
    WindowActivationCoordinator &activation() { return *m_activation; }

    // --- Window elements (WindowElementAccess.cpp) ---------------------------------------------

    // A window's frame (accessibility space): the backend's frame hook when installed, else its
    // position and size.
    std::optional<Rect> windowFrame(Platform::AXElement window);
    // Raises the window: the backend's raise hook when installed, else the "AXRaise" action.
    Platform::AXError raise(Platform::AXElement window);
    // Raises a window a move put in place: the backend's raise hook when installed, else the
    // "AXRaise" action on the frame-write executor's worker, behind the writes asked before it.
    // Nothing waits for it.
    void raiseAfterMove(Platform::AXElement window);
    // Writes `frame` from `previous` and raises the window, in that order on the frame-write
    // executor's worker, ahead of anything asked after; nothing waits for them.
    void writeAndRaise(Rect frame, Platform::AXElement window, Rect previous);
    // The process that owns a window's element; none when it cannot be read.
    std::optional<std::int32_t> ownerProcessIdentifier(Platform::AXElement window);
    // The frontmost application's process; none when there is none.
    std::optional<std::int32_t> frontmostProcessIdentifier();
    // A possibly stale descriptor resolved again among its application's current windows (by
    // window number, else title and frame); nothing once the window is gone.
    std::optional<WindowDescriptor> currentDescriptor(const WindowDescriptor &descriptor);

    // --- Diagnostics ---------------------------------------------------------------------------

    // Receives the service's diagnostic events.
    IssueDemoEventHandler diagnosticEventHandler() const { return m_diagnosticEventHandler; }
    // The proxy animation controller receives the same handler.
    void setDiagnosticEventHandler(IssueDemoEventHandler handler);

private:
    PointerWindowResolution classify(Platform::AXElement element);
    bool isManageable(Platform::AXElement element);

    bool isListedByWindowServer(const WindowDescriptor &descriptor);
    void diagnose(const QString &name, QMap<QString, QString> details);

    IssueDemoEventHandler m_diagnosticEventHandler;
    // === end of pointer resolution, Window-menu selection, window activation ===================

    // === Commands, transitions and frame writes ================================================
    // WindowCommandDispatcher.cpp, WindowPlacement.cpp, WindowTransitionChoice.cpp,
    // WindowTransitionLifecycle.cpp, WindowTransitionFrameWrites.cpp,
    // WindowImmediateTransition.cpp.
public:
    using ActionCompletion = std::function<void(bool)>;

    // --- Status and hooks, set by the application controller ---------------------------------

    // What the last window command did, for the menu-bar extra; "Ready" at first.
    Published<QString> &lastActionDescription() { return m_lastActionDescription; }
    const Published<QString> &lastActionDescription() const { return m_lastActionDescription; }
    // Sent with the refusal (the status text, after it became lastActionDescription, with its
    // window and move) when the window manager refused a placement, for a notice where the user
    // looks.
    Signal<PlacementRefusal> placementRefused;
    // Sent when a placement moved its window where it was asked (one already there moves nothing).
    Signal<> placementCarriedOut;
    // Sent with a refusal (the same window and move) when its window then landed at the target
    // after all, or a later move took the window on while the refused move's writes still waited
    // (nothing will stand where it asked): the refusal no longer holds.
    Signal<PlacementRefusal> placementLandedLate;
    // Called first by perform(), with the action.
    void setOnActionRequested(std::function<void(WindowAction)> hook) { m_onActionRequested = std::move(hook); }
    // Called with the action finally applied when a layout placement succeeded.
    void setOnLayoutApplied(std::function<void(WindowAction)> hook) { m_onLayoutApplied = std::move(hook); }
    // The placement-environment journal; empty entries record nothing.
    void setPlacementEnvironment(PlacementEnvironment environment) { m_placementEnvironment = std::move(environment); }
    // Called with every published transition report.
    void setOnTransitionCompleted(std::function<void(const WindowTransitionReport &)> hook)
    {
        m_onTransitionCompleted = std::move(hook);
    }
    // Whether an issue-demo recording runs; asked as each transition begins. Default: never.
    void setIsDiagnosticRecordingActive(std::function<bool()> isActive)
    {
        m_isDiagnosticRecordingActive = std::move(isActive);
    }

    // --- Command dispatcher (WindowCommandDispatcher.cpp) --------------------------------------

    // Runs one window command and answers whether it was accepted. The completion receives the
    // final success exactly once, right after the "action_finished" event, unless the service
    // has gone by then. The fallback mode matters to layouts and split cycles only.
    bool perform(WindowAction action, WindowTransitionFallbackMode fallbackMode, ActionCompletion completion = {});

    // --- Dropped windows and title-bar presses (WindowDragInteraction.cpp) ---------------------

    // Places a window dropped into a layout (Edge Snap, Snap Island): straight to the placement
    // with what the drop knows. Answers whether it was accepted; the completion receives the
    // final success exactly once, at once or when the placement's transition ends.
    bool apply(WindowAction action, Platform::AXElement element, WindowTransitionFallbackMode fallbackMode,
               std::optional<std::uint32_t> preferredWindowID, std::optional<Rect> targetVisibleFrame,
               std::optional<double> requestedAt, std::optional<MotionVector> releaseVelocity,
               std::optional<MotionVector> assistingDirection, ActionCompletion completion);
    // A press on a title bar may start a drag: the backend's hook answers when installed; else,
    // while a captured animation could show the window, its number after the capture warm-up
    // was started; else nothing.
    std::optional<std::uint32_t> prepareForInteractiveTransition(Platform::AXElement element, const Rect &frame);
    // The desktop Space shown now (the main display's where displays have Spaces of their own);
    // none where the platform tells no Spaces.
    std::optional<std::int64_t> shownDesktopSpace() const;
    // Takes a window back to a desktop Space and shows that Space, as the user switching back
    // would: a window manager may carry a dragged window to another desktop at a screen edge.
    // True when the window is on the Space and the Space is shown afterwards.
    bool returnToSpace(std::uint32_t windowID, std::int64_t space);
    // --- Drag-away size restore (WindowDragRestore.cpp) ----------------------------------------
    // A window dragged out of the frame a layout put it in gets back the size it had before.

    // At the press: starts capturing a still for the cover when the restore would be drawn and
    // the window has a size to get back.
    void prepareDragRestore(Platform::AXElement element, const Rect &pressFrame,
                            std::optional<std::uint32_t> knownWindowID);
    // When the drag ends: drops a still no restore took.
    void discardDragRestorePreparation();
    // The window number and the size a drag starting at the press frame gives back; nothing
    // (without looking the window up) while no size is remembered at all.
    std::optional<std::pair<std::uint32_t, Size>> restoreSizeForDragAway(Platform::AXElement element,
                                                                         const Rect &pressFrame,
                                                                         std::optional<std::uint32_t> knownWindowID);
    // Gives the window the size back, keeping it under the pointer where it was grabbed (`frame`
    // is its frame now, `pointer` answers the pointer in the accessibility space). `dragEnded`
    // resolves when the drag ends: true when the button was released with the window left where
    // it was dragged, false when the drag ended otherwise (dropped into a layout, given up); a
    // window manager that goes on with its own move until the release gets the size then, or
    // never on false. The completion runs once on the main thread with the frame read back at
    // the end, or nothing when the restore stopped or the frame could not be read. A frame
    // animation moving the same window refuses the restore: the completion runs before this
    // returns.
    void restoreSize(Size size, Platform::AXElement element, std::uint32_t windowID, Point grabbedAt, const Rect &frame,
                     std::function<Point()> pointer, Completion<bool> dragEnded,
                     std::function<void(std::optional<Rect>)> completion);
    // Whether restores are drawn under a cover: animations on, no reduced motion, capture allowed.
    bool drawsDragRestoreMotion() const;
    WindowDragRestoreDriving &dragRestoreDriver() { return *m_dragRestoreDriver; }
    // The restore that last asked for the cover; it never goes back to none.
    std::optional<QUuid> dragRestoreCoverOwner() const { return m_dragRestoreCoverOwner; }

    // --- Display moves (WindowDisplayMove.cpp) -------------------------------------------------

    // Moves the focused window to the next (+1) or previous (-1) display of the left-to-right
    // cycle, at the same relative place in the usable area and never larger. Answers whether the
    // move was accepted; the completion receives the final result exactly once. `fallbackMode`
    // is the road taken where no glide runs, as for a layout.
    bool moveFocusedWindowToDisplay(int offset, WindowTransitionFallbackMode fallbackMode,
                                    std::optional<double> requestedAt, ActionCompletion completion);

    // --- Hide, close, minimize and quit (WindowVisibilityCommands.cpp) -------------------------
    // Hiding minimizes windows and remembers them; the same toggle again gives exactly those back.
    // The toggles record no event and answer true.

    bool toggleHideAll();
    // For the preferred target's process, else the frontmost application's.
    bool toggleHideOthers();
    // For a known process (the shaken window's).
    bool toggleHideOthers(std::int32_t exceptOwner);
    const WindowVisibilityState &visibilityState() const { return m_visibilityState; }
    // True when the window was closed, minimized, or its application agreed to quit; false
    // without status or event otherwise.
    bool close(const WindowDescriptor &window);
    bool minimize(const WindowDescriptor &window);
    bool quitApplication(const WindowDescriptor &window);
    // The Dock flick: whether the application shows a window that can be minimized, and
    // minimizing all of them.
    bool hasMinimizableVisibleWindows(std::int32_t processIdentifier);
    void minimizeWindows(std::int32_t processIdentifier);

private:
    bool toggleHideOthers(std::optional<std::int32_t> ownerPID);
    void hideAllWindows();
    void hideOtherWindows(std::int32_t exceptOwner);
    // The windows hiding goes over: visible ones of regular applications, front to back; none
    // without accessibility.
    QList<WindowDescriptor> hideableWindows();
    // Minimizes the minimizable windows listed (all but those of `kept`), in list order.
    QList<Platform::AXElement> hideWindows(const QList<WindowDescriptor> &listed,
                                           const std::optional<WindowApplication> &kept);
    void restore(QList<Platform::AXElement> &windows);
    // Has an element that does not read as full screen.
    bool isMinimizable(const WindowDescriptor &window);

    // The display move itself: finishes `result`, defers it, or leaves it to the caller's
    // finishSubmission() with the answer.
    bool moveWindowPlacementToDisplay(Platform::AXElement window, int offset, WindowTransitionFallbackMode fallbackMode,
                                      std::optional<double> requestedAt,
                                      std::shared_ptr<WindowActionResultDelivery> result);

    WindowVisibilityState m_visibilityState;
    QList<Platform::AXElement> m_hiddenAllWindows;
    QList<Platform::AXElement> m_hiddenOtherWindows;
    // The application whose windows hide-others kept; its other processes toggle the same.
    std::optional<WindowApplication> m_othersApplication;

public:
    // --- Transition lifecycle (WindowTransitionLifecycle.cpp) ----------------------------------
    // Every frame change of one window is a transition that begins with an identity and ends with
    // exactly one published report. At most one frame animation is current; a task of an older
    // one finds itself no longer current after every suspension and leaves shared state alone.

    // A fresh identity superseding `previous`, or a tiling successor's queued one (once). Clears
    // the last frame-write failure either way.
    WindowTransitionIdentifier beginTransition(const std::optional<WindowTransitionIdentifier> &previous);
    // The current frame animation is the slot's (FrameAnimationSlot); these forward to it.
    bool isCurrentAnimation(const QUuid &id) const;
    bool isFrameAnimationActive() const;
    // Empties the slot when `id` is still the current run; the task is let go, not cancelled (it
    // is normally the caller).
    void finishFrameAnimation(const QUuid &ifCurrent);
    // Makes a new run the current frame animation and answers the token its task watches. The
    // previous run's handle is let go, not cancelled: that run finds itself no longer current.
    // The run moves on the displays under its start (where known) and its target.
    std::stop_token becomeCurrentFrameAnimation(const WindowTransitionIdentifier &transition,
                                                Platform::AXElement element, std::optional<std::uint32_t> windowID,
                                                std::optional<std::uint32_t> displayID, Rect target,
                                                std::optional<Rect> start = std::nullopt);
    // Ends the current frame animation and any tiling run without marking them superseded; their
    // tasks report themselves cancelled. A tiling request keeps its stage.
    void cancelFrameAnimation(bool preservingTilingStage);
    // Another window manager took charge (the old one's held requests are lost): each move whose
    // write waits, reported or reported meanwhile, asks its window's whole frame again.
    void windowManagerTookCharge();

    using FinishedTransition = WindowFinishedTransition;
    // Builds and publishes the report of a transition that ran to its end. A failed one carries
    // the last frame-write failure, which is cleared in every case.
    void reportTransitionFinished(const WindowTransitionIdentifier &transition, double requestedAt,
                                  const WindowTransitionAnimationOutcome &animation,
                                  const FinishedTransition &finished);
    // Builds and publishes the report of a transition whose run stopped early: superseded when a
    // newer one marked it so; else placed where the window was read back at its target (as a late
    // landing counts it), cancelled otherwise. A single window's run that ended without reading
    // its window is read here.
    void reportTransitionEnded(const WindowTransitionIdentifier &transition, double requestedAt,
                               std::optional<Rect> targetFrame,
                               std::optional<WindowTransitionAnimationOutcome> sampledAnimation = std::nullopt,
                               std::optional<WindowProxyAnimationTimings> timingsOverride = std::nullopt,
                               std::optional<WindowObservedFrame> observed = std::nullopt,
                               const QList<WindowReportedFrame> &windows = {});
    // The log's word on each window a report names: where it stands, and its target.
    void logReportedWindows(const WindowTransitionIdentifier &transition,
                            const QList<WindowReportedFrame> &windows) const;
    // Logs the report, records "transition_finished", hands it to the placement journal and to
    // the completion hook; a refusal goes out as `window`'s.
    void reportTransition(const WindowTransitionReport &report, Platform::AXElement window = {});
    // A move whose window may still move after its report: it was not placed and read away from
    // its target or not read, its writes were not all answered (a window manager that stopped, or
    // a slow one, carries them out later), or it ended on a display change. Each such window (a
    // tiling's too) is read again for about half a minute, unless it was read where its writes
    // asked: that is the window manager's answer. Following tells and never writes: the first frame
    // the window takes once the window manager answered the writes is the move's outcome, whoever
    // chose it (a landing at the target after a failure is logged and its refusal sent on
    // placementLandedLate, one elsewhere gets a true report); a change after that answer is left
    // alone. The move writes its window again only on an event it sees (writeAgain): the display
    // under its target goes while a write waits or while it is followed, or another window manager
    // takes charge while a write waits.
    struct SettlingMove {
        WindowTransitionReport report;
        QUuid transition;
        Platform::AXElement window;
        std::optional<Rect> start;
        Rect target;
        // The frames the move's writes asked (with its target): a window standing at one of
        // them took the window manager's answer as asked.
        QList<Rect> asked;
        bool reportedPlaced = false;
        // Seen standing at its target since it was reported.
        bool seenAtTarget = false;
        std::optional<QString> refusal;
        // The window the refusal was told with, and how many of its report's windows are still to
        // land: the refusal is withdrawn once none is.
        Platform::AXElement refusalWindow;
        std::shared_ptr<int> unlanded;
        // The window manager's answer to the move's writes: awaited while a write went unanswered
        // and the window stands where it stood (`awaitedAt`), coming once it moves, then judged
        // where it stops (`answeredAt`). A change after it is someone else's.
        enum class Answer { awaited, coming, judged };
        Answer answer = Answer::coming;
        std::optional<Rect> awaitedAt;
        std::optional<Rect> answeredAt;
        std::optional<Rect> lastRead;
        // Where the last word on the move, its report or a correction, said the window stands.
        std::optional<Rect> lastReported;
        // Seconds followed so far.
        double followed = 0;
        // The run that last took the window on when it was reported (FrameAnimationSlot::lastRunOf).
        std::optional<QUuid> lastRun;
        // The service's run it was reported in: a stop ends the following.
        std::uint64_t run = 0;
        // Where the move wrote its window back onto a display (writeAgain): its writes' answer is
        // judged there from then on.
        std::optional<Rect> returnedTo;
        bool writing = false;
        bool ended = false;
    };
    void followLateLanding(std::shared_ptr<SettlingMove> move);
    // Whether `move` is still followed: not ended, its window taken on by no other run, the
    // master switch on and the service's run the same.
    bool isFollowed(const SettlingMove &move) const;
    // What has a reported move write its window again.
    enum class WriteAgain {
        displayGone, // the display under its target went
        windowManagerTookCharge, // another window manager took charge while a write waited
    };
    // Each followed move (where a write waits, for a window manager) is written again.
    void writeFollowedMovesAgain(WriteAgain why);
    // Looks at a settling move once; false when it is settled.
    bool lookAtSettlingMove(SettlingMove &move);
    // A later run took the window on while this move's writes still waited at the window manager:
    // the window goes where the later run asked, so the move's report is corrected to superseded
    // and its refusal withdrawn. Nothing is written.
    void supersededWhileWaiting(SettlingMove &move);
    // The window manager's answer, read at `frame`: logged as landed late at its target, else told
    // where the window stands.
    bool judgeAnswer(SettlingMove &move, const Rect &frame, bool lastLook);
    // A move reported failed whose window stands at its target at `frame`: logged, journalled,
    // and its refusal withdrawn once every window of its report landed.
    void landedLate(SettlingMove &move, const Rect &frame);
    // A report found untrue: the window stands at `frame`. Logged and journalled anew.
    void correctReport(SettlingMove &move, const Rect &frame);
    // Whether `frame` is one the move's writes asked: a position one asked with a size another did.
    bool askedBy(const SettlingMove &move, const Rect &frame) const;
    // Starts following a reported move where it may still move: its window, or each window of a
    // run of several, whose write went unanswered or that was read away from its target.
    void followAfterReport(const WindowTransitionReport &report, std::optional<Platform::AXElement> window,
                           bool unansweredWrites, const QList<WindowReportedFrame> &windows = {});
    // Whether `window`, read at `frame`, stands at `target` (WindowAnimationCommitFrames::standsAt),
    // its own rounding of the size asked of the platform only where the frame is not within 4 points.
    bool standsAt(Platform::AXElement window, const Rect &frame, const Rect &target) const;
    // The same for a report: standsAt where the window is known, else within 4 points.
    bool verifiedAt(std::optional<Platform::AXElement> window, const Rect &frame, const Rect &target) const;

    // --- Frame writes of transitions (WindowTransitionFrameWrites.cpp) -------------------------
    // "AXPosition" and "AXSize" writes in the order that keeps the window on its display, with
    // one retry of cannotComplete; every failure is kept for the transition's report and
    // recorded as "accessibility_frame_write_failed".

    // The backend's hook when installed, else the accessibility query; an error means no.
    bool isAttributeSettable(const QString &name, Platform::AXElement element);
    // A move needs a settable position, a resize a settable size.
    bool canSetFrame(const Rect &start, const Rect &target, Platform::AXElement element);
    // Whether the window manager holds the window in a tile of its own that no request releases
    // (Accessibility::holdsInTile: asking releases a window merely maximized).
    bool isHeldInTile(Platform::AXElement element);
    // A standard window showing no sheet (or the backend's hook).
    bool isEligibleForWindowProxy(Platform::AXElement element);
    // The accessibility frame of the screen holding the frame's centre (else the previous frame's).
    std::optional<Rect> containingDisplayFrame(const Rect &frame, const std::optional<Rect> &previous) const;
    // The ordered writes of `window` from `previous` (unknown, or a write of the window waits:
    // everything changes) to `frame`.
    QList<WindowAccessibilityAttribute> frameWriteAttributes(const Rect &frame, const std::optional<Rect> &previous,
                                                             std::optional<WindowFrameWriteOrder> writeOrder,
                                                             bool positionSettable, bool recoverSize,
                                                             Platform::AXElement window = {}) const;
    // One frame of the running transition `animationIdentifier`, through the one door
    // (WindowFrameWrite::write) on the compositor executor, 1 ms apart. False without writing once the run is no longer current, the token
    // stopped, the master switch is off or a display the run moves on went away.
    QCoro::Task<bool> setAnimationFrame(Rect frame, Platform::AXElement element, std::optional<Rect> previous,
                                        QUuid animationIdentifier, bool retryCannotComplete,
                                        std::optional<bool> positionSettable, bool recoverSize,
                                        std::stop_token token = {});
    // After a placement through the application's own Window menu: remembers the transition
    // and drops the window caches.
    void finishNativePlacement(const WindowTransitionIdentifier &transition);
    // The element with the current run's window number.
    WindowAccessibilityTarget animationTarget(Platform::AXElement element) const;
    std::optional<QUuid> lastNativePlacementTransitionID() const { return m_lastNativePlacementTransitionID; }

    // --- Immediate transition (WindowImmediateTransition.cpp) ----------------------------------

    // Makes the transition the current run and starts its task, which on a later turn writes
    // the target inside a frame-write session of the window's application, verifies it (taking
    // the frame an application insists on), reports immediate(reason) and calls the completion
    // once with whether the window was placed. It watches the displays under `start` and
    // `target`. A run that stops being current reports itself
    // ended and completes with false; a service that goes away ends it silently. `logLine`,
    // when not empty, is written to the windowing log once the first write has been sent (or
    // when the run ends without one).
    void startImmediateAXTransition(Rect start, Rect target, Platform::AXElement element,
                                    std::optional<std::uint32_t> windowID, std::optional<std::uint32_t> displayID,
                                    WindowTransitionIdentifier transition, double requestedAt,
                                    WindowAnimationFailureReason reason,
                                    std::optional<WindowProxyRetargetReservation> retargetReservation,
                                    ActionCompletion completion, QString logLine = {});

    // The callbacks of one frame change inside a frame-write session.
    struct ImmediateFrameWriteSteps {
        std::function<bool()> isCurrent;
        // Gives up whatever the run holds of a proxy presentation; runs once.
        std::function<void()> releasePresentation;
        // Empty: the operation gets no frame.
        std::function<QCoro::Task<std::optional<Rect>>()> readFrame;
        std::function<QCoro::Task<bool>(std::optional<Rect>)> operation;
        // Gets the operation's result while the run is still current.
        std::function<void(bool)> completion;
    };
    // Opens a session of the process on the executor, reads, runs the operation and closes the
    // session, checking isCurrent before and between. Nothing when the run was not current at
    // the start or is not at the end; the session is closed whenever it was asked for.
    static QCoro::Task<std::optional<bool>>
    withImmediateFrameWriteSession(std::optional<std::int32_t> processIdentifier,
                                   std::shared_ptr<WindowAccessibilityExecutor> executor,
                                   ImmediateFrameWriteSteps steps);

    // --- Collaborators ------------------------------------------------------------------------

    WindowAccessibilityExecutor &compositorAccessibility() { return *m_compositorAccessibility; }
    WindowAccessibilityExecutor &frameTransactions() { return *m_frameTransactions; }
    // Used only by the menu target scan.
    WindowAccessibilityExecutor &menuScanAccessibility() { return *m_menuScanAccessibility; }
    NativeWindowTilingService &nativeWindowTiling() { return *m_nativeWindowTiling; }
    // Tilings: the request, the run, the live group and the successor queued behind it.
    WindowTilingCoordinator &tiling() { return *m_tiling; }
    const WindowTilingCoordinator &tiling() const { return *m_tiling; }
    // How often the shown Space changed while the service ran: a drag that the window manager
    // carried to another Space (an edge flip) is no longer the one that started.
    std::uint64_t activeSpaceSwitches() const { return m_activeSpaceSwitches; }
    // The scheduler's uptime when the last of them was heard.
    double lastActiveSpaceSwitchTime() const { return m_lastActiveSpaceSwitchTime; }

    // The last split-cycle step.
    struct SplitCycleProgress {
        Platform::AXElement element;
        WindowAction cycleAction = WindowAction::cycleLeftSplit;
        WindowAction resolvedAction = WindowAction::leftHalf;
        double requestedAt = 0; // uptime
    };

private:
    // What a task keeps of the service: the service until its destruction begins, then null.
    using WeakHandle = GuardedHandle<WindowManagerService>;
    WeakHandle weakHandle() { return {m_lifetime, this}; }
    bool masterEnabled() const;

public:
    // How a frame change is shown, as its chooser answers: taken care of (reported already, or an
    // animated path reports by itself), refused (reported when a candidate refused), or an
    // immediate write that calls onImmediateCompletion when it is done.
    enum class FrameTransitionSubmission {
        handled,
        refused,
        pendingImmediateWrite,
    };
    // One frame change handed to the chooser; frames in the accessibility space.
    using FrameTransitionRequest = WindowFrameTransitionRequest;
    // The displays a proxy coverage may stage on, as for a Retina display (WindowTransitionChoice.cpp).
    QList<WindowProxyDisplayCoverage::Display> proxyCoverageDisplays() const;
    // Starts the transition of one window (WindowTransitionChoice.cpp). The caller has begun the
    // transition and interrupted any run of the same window.
    FrameTransitionSubmission transitionFrame(FrameTransitionRequest request);

private:
    // The phases of transitionFrame (WindowTransitionChoice.cpp).
    struct TransitionChoice;
    // Reports a change that needs no write as done; false when it needs one.
    bool finishUnchangedFrame(const FrameTransitionRequest &request, const Rect &start, const Rect &target);
    TransitionChoice transitionFacts(const FrameTransitionRequest &request, const Rect &start, const Rect &target,
                                     bool isFrameSettable);
    static WindowTransitionPolicy::Input policyInput(const FrameTransitionRequest &request,
                                                     const TransitionChoice &facts);
    void reportTransitionSelected(const FrameTransitionRequest &request, const TransitionChoice &choice);
    FrameTransitionSubmission followTransitionRoute(FrameTransitionRequest request, const TransitionChoice &choice,
                                                    QString logLine);

    // The placement of one window into a layout, reached by perform() for the layouts and split
    // cycles. It finishes `result` itself, or defers it to the transition's end; otherwise the
    // caller finishes it with the answer.
    bool applyPlacement(WindowAction action, Platform::AXElement element, WindowTransitionFallbackMode fallbackMode,
                        std::optional<std::uint32_t> preferredWindowID, std::optional<Rect> targetVisibleFrame,
                        std::optional<double> requestedAt, std::optional<MotionVector> releaseVelocity,
                        std::optional<MotionVector> assistingDirection,
                        std::shared_ptr<WindowActionResultDelivery> result);
    // The phases of applyPlacement (WindowPlacement.cpp); the failing ones answer false.
    struct PlacementRun;
    bool deferPlacementToTiling(const PlacementRun &run);
    void takeOverForPlacement(PlacementRun &run);
    bool locatePlacementWindow(PlacementRun &run);
    bool resolvePlacementTarget(PlacementRun &run);
    bool failPlacement(const PlacementRun &run);
    void retargetPreparation(const PlacementRun &run);
    std::function<NativeWindowTilingPlacement()> nativePlacementRecovery(const PlacementRun &run);
    ActionCompletion placementCompletion(const PlacementRun &run);
    bool submitPlacement(PlacementRun &run);
    // The frame of a fixed layout with the gap, on whole points; `center` keeps the size.
    std::optional<Rect> layoutTarget(WindowAction action, const Rect &frame, const Rect &visibleFrame) const;
    // Logs once per gap value that the gap leaves no room for a layout that fits without it.
    void warnWhenTheGapRefuses(WindowAction action, const Rect &frame, const Rect &visibleFrame);
    // Ends a sequence of split-cycle steps.
    void endSplitCycleSequence();
    // A command that found nothing to act on: the status says why, and a transition is begun and
    // reported failed at once with the reason. Answers false.
    bool rejectCommand(WindowAnimationFailureReason reason, const QString &message, double requestedAt);
    // No focused window: "No focused window", or "Accessibility permission required" without it.
    bool rejectWithoutWindow(double requestedAt);

    // The phases the proxy animator measured for a transition.
    std::optional<WindowProxyAnimationTimings> proxyTimings(const WindowTransitionIdentifier &transition) const;
    // The thumbnails of a window (all of them without a number) are stale.
    void invalidateSnapshotCache(std::optional<std::uint32_t> windowID);
    // The default cache: no capture platform, so every capture ends unavailable.
    static std::shared_ptr<WindowThumbnailCaptureCache> uncapturedThumbnailCache(Scheduler &scheduler);
    void logWindowing(LogLevel level, const QString &message) const;

    struct ImmediateRun;
    QCoro::Task<> runImmediateAXTransition(ImmediateRun run);
    static QCoro::Task<bool> immediateOperation(WeakHandle handle, ImmediateRun run, std::optional<Rect> from);
    // The one rule by which a reported move writes its window again, every road alike, under the
    // move's own key through WindowDisplayReturn::leaveOnADisplay: the display under its target
    // went while a write of it waits (judged where that write puts the window) or while it is
    // followed (judged where it stands), and the window is written whole onto a live display and
    // the user told; or another window manager took charge while a write waited (the old one's
    // held requests are lost), and the whole frame is asked again of the new one.
    static QCoro::Task<> writeAgain(WeakHandle handle, std::shared_ptr<SettlingMove> move, WriteAgain why);
    // Writes the target, reads it back and rewrites it until it holds; a size the application
    // keeps (a larger minimum, a maximum) is adopted and the frame pushed back on screen.
    static QCoro::Task<std::optional<WindowImmediatePlacement::Result>>
    placeAdoptingApplicationSize(WeakHandle handle, QUuid animationIdentifier, QUuid transitionID,
                                 Platform::AXElement element, Rect target, std::optional<Rect> from,
                                 std::optional<std::uint32_t> displayID, std::stop_token token,
                                 std::shared_ptr<QString> pendingLog = {});
    // The screen a move to `target` places on (the given display, else the one holding its
    // centre) and its placement frame in the accessibility space.
    std::optional<Platform::Screen> placementScreenFor(const Rect &target,
                                                       std::optional<std::uint32_t> displayID) const;
    std::optional<Rect> placementFrameFor(const Rect &target, std::optional<std::uint32_t> displayID) const;
    // Writes a transition's deferred log line once.
    void flushPendingLog(const std::shared_ptr<QString> &line) const;

    // --- State -------------------------------------------------------------------------------

    // Expires as destruction begins, so that tasks resumed meanwhile find no service.
    Lifetime m_lifetime;
    // Bumped by stop(), so that what a run left following ends quietly.
    std::uint64_t m_serviceRun = 0;
    // The moves followed after their reports (followAfterReport), for a display change to reach.
    QList<std::weak_ptr<SettlingMove>> m_followedMoves;
    // When another window manager last took charge (uptime seconds).
    std::optional<double> m_windowManagerTookChargeAt;

    Published<QString> m_lastActionDescription{QStringLiteral("Ready")};
    std::function<void(WindowAction)> m_onActionRequested;
    std::function<void(WindowAction)> m_onLayoutApplied;
    std::function<void(const WindowTransitionReport &)> m_onTransitionCompleted;
    std::function<bool()> m_isDiagnosticRecordingActive = [] { return false; };

    // Executors are shared with the tasks that use them, so that a task outliving the service
    // can still close what it opened.
    std::shared_ptr<WindowAccessibilityExecutor> m_compositorAccessibility;
    std::shared_ptr<WindowAccessibilityExecutor> m_frameTransactions;
    std::shared_ptr<WindowAccessibilityExecutor> m_menuScanAccessibility;
    QList<std::shared_ptr<WindowAccessibilityExecutor>> m_ownExecutors; // started with the service
    std::unique_ptr<NativeWindowTilingService> m_nativeWindowTiling;
    std::shared_ptr<WindowThumbnailCaptureCache> m_thumbnailCaptureCache;
    AnimationDiagnostics *m_animationDiagnostics = nullptr;
    std::optional<Logger> m_windowingLog;
    PlacementEnvironment m_placementEnvironment;
    QList<QMetaObject::Connection> m_observers;

    // The current frame animation (a single-window run, or a tiling run sharing the slot); handed
    // to the tiling and proxy parts, so it outlives them.
    std::unique_ptr<FrameAnimationSlot> m_frameAnimation;
    std::uint64_t m_activeSpaceSwitches = 0;
    double m_lastActiveSpaceSwitchTime = 0;

    // Transition bookkeeping: ids leave both sets when their report is built.
    QSet<QUuid> m_supersededTransitionIDs;
    QSet<QUuid> m_sampledWriteTransitionIDs;
    std::optional<WindowAccessibilityWriteErrors> m_lastFrameWriteFailure;
    std::optional<WindowTransitionIdentifier> m_queuedTilingSuccessorTransition;
    std::optional<QUuid> m_lastNativePlacementTransitionID;

    // Split-cycle memory.
    std::optional<SplitCycleProgress> m_splitCycleProgress;
    // The last gap reported for refusing a layout.
    std::optional<double> m_gapReportedRefusing;
    std::optional<Platform::AXElement> m_pendingSplitCycleElement;
    // === end of commands, transitions and frame writes =========================================

    // === Transition choice and the sampled accessibility transition ============================
    // WindowTransitionChoice.cpp, WindowSampledTransition.cpp.
public:
    // Whether a window can be shown as a captured proxy: the platform says so and something runs
    // proxy animations.
    bool isScreenCaptureAvailable() const;
    // Starts capturing a window ahead of its first proxy animation; nothing without a controller.
    void prewarmCapture(std::uint32_t windowID);

    // --- Sampled accessibility transition (WindowSampledTransition.cpp) ------------------------

    // Makes the transition the current run and starts its task, which on a later turn opens a
    // frame-write session, writes eased frames at the effective rate, writes the target, waits
    // until the window settles there and reports sampled(reason). A run that stops being current
    // (superseded, cancelled, master switch off) reports itself ended.
    void startSampledAXTransition(Rect start, Rect target, Platform::AXElement element,
                                  std::optional<std::uint32_t> windowID, std::optional<std::uint32_t> displayID,
                                  double duration, double requestedFramesPerSecond,
                                  WindowTransitionIdentifier transition, double requestedAt,
                                  WindowAnimationFailureReason reason);
    // The rate for the destination display, "sampled_timeline_started", then the frame loop.
    QCoro::Task<bool> runSampledAccessibilityTimeline(Rect start, Rect target, Platform::AXElement element,
                                                      double duration, std::optional<std::uint32_t> displayID,
                                                      double requestedFramesPerSecond, QUuid animationIdentifier,
                                                      std::stop_token token = {});
    // One write per tick (missed ticks skipped), the target as the final frame, then the settle
    // check. True when the window reached the target and settled there.
    QCoro::Task<bool> runSampledAXTransition(Rect start, Rect target, Platform::AXElement element, double duration,
                                             double framesPerSecond, QUuid animationIdentifier,
                                             std::stop_token token = {});
    // At most 8 reads, 1/60 s apart, until one matches the frame within 4 points; its size as the
    // application rounds it, where the platform tells.
    QCoro::Task<bool> settledFrameMatches(Rect frame, Platform::AXElement element, QUuid animationIdentifier,
                                          std::stop_token token = {});
    static constexpr int sampledSettleAttempts = 8;

private:
    struct SampledRun;
    QCoro::Task<> runSampledTransitionTask(SampledRun run);
    // The current run of a service with the master switch on.
    bool isLiveAnimation(const QUuid &id) const { return isCurrentAnimation(id) && masterEnabled(); }
    // === end of transition choice and the sampled accessibility transition =====================

    // === Proxy transition (WindowProxyTransitionCoordinator) ====================================
    // The service holds the proxy animation controller and hands it to the coordinator.
public:
    // Proxy transitions: the run, the commit under the proxy, the fallbacks and their bookkeeping.
    WindowProxyTransitionCoordinator &proxyTransition() { return *m_proxyTransition; }

private:
    std::shared_ptr<WindowProxyAnimationController> m_windowProxyAnimation;
    std::function<bool()> m_screenCaptureAvailable;
    class ProxyTransitionHost;
    std::unique_ptr<ProxyTransitionHost> m_proxyTransitionHost;
    std::unique_ptr<WindowProxyTransitionCoordinator> m_proxyTransition;
    // === end of proxy transition =================================================================

    // === Placement: split cycles, interruption, remembered sizes =================================
    // WindowPlacement.cpp, WindowAnimationInterruption.cpp, WindowRestoreRecords.cpp.
public:
    // The window of a proxy animation in flight (or still preparing) while it is still its
    // application's frontmost window, so that a second shortcut acts on the moving window;
    // nothing otherwise.
    std::optional<Platform::AXElement> activePlacementTarget();
    // Stops every window animation of the service and takes windows away from drag restores.
    void cancelAnimations();
    const WindowRestoreSizeMemory &restoreSizes() const { return m_restoreSizes; }
    WindowRestoreSizeMemory &restoreSizes() { return m_restoreSizes; }
    // The window-server number of an accessibility window: the backend's hook; else the number
    // the element reports when the server lists it for the element's process on the application
    // layer; else a match by title and frame, tried once more against a fresh list.
    std::optional<std::uint32_t> windowIdentifier(Platform::AXElement element, const Rect &frame);

    // What a restore record makes of the memory once its transition ends.
    enum class PendingRestoreKind { layout, forget, displayMove };
    struct PendingRestoreRecord {
        std::uint32_t windowID = 0;
        std::optional<Size> originalSize; // absent: settling forgets the window
        Rect target;
        PendingRestoreKind kind = PendingRestoreKind::layout;
        std::uint64_t sequence = 0;
        bool operator==(const PendingRestoreRecord &) const = default;
    };
    std::optional<PendingRestoreRecord> pendingRestoreRecord(const QUuid &transitionID) const
    {
        const auto it = m_pendingRestoreRecords.constFind(transitionID);
        return it == m_pendingRestoreRecords.cend() ? std::nullopt : std::optional(*it);
    }
    qsizetype pendingRestoreRecordCount() const { return m_pendingRestoreRecords.size(); }
    static constexpr qsizetype maximumPendingRestoreRecords = 256;

    // A drag-away size restore under way; no longer owned once another operation took the window.
    struct DragRestoreInFlight {
        std::uint32_t windowID = 0;
        Platform::AXElement element;
        Size size;
        bool owned = true;
        bool operator==(const DragRestoreInFlight &) const = default;
    };
    // Keyed by the identifier each restore makes when it starts; it leaves when the restore ends.
    const QHash<QUuid, DragRestoreInFlight> &dragRestoresInFlight() const { return m_dragRestoresInFlight; }
    // Takes a window away from every restore still owning it: one with the window's number, else
    // one with an equal element. The entries stay. Nothing matches without either.
    void takeDragRestore(std::optional<Platform::AXElement> element, std::optional<std::uint32_t> windowID);

private:
    // What interrupting the running animation of a window hands to its next transition.
    struct AnimationInterruption {
        Rect frame; // origin on whole points
        std::optional<std::uint32_t> windowID;
        std::optional<WindowProxyRetargetReservation> retargetReservation;
        std::optional<WindowTransitionIdentifier> transition;
        bool completedHandoff = false;
        bool allowsFreshCompositor = false;
    };
    // Ends the running animation: one of the same window is superseded and hands on where the
    // window is; one of another window is cancelled and hands on nothing.
    std::optional<AnimationInterruption> interruptFrameAnimation(Platform::AXElement element);
    void cleanUpInterruption(const std::optional<AnimationInterruption> &interruption);
    // Starts a command's frame change, which `finish` ends (at once, or when its immediate write
    // is done; the result is deferred until then, after `whileWriting`), then cleans up the
    // interruption. False when the change was refused.
    bool submitCommandTransition(FrameTransitionRequest request, const ActionCompletion &finish,
                                 WindowActionResultDelivery &result,
                                 const std::optional<AnimationInterruption> &interruption,
                                 const std::function<void()> &whileWriting = {});
    void recordSplitCycleProgress(WindowAction cycleAction, WindowAction resolvedAction, Platform::AXElement element);

    void registerRestoreRecord(const QUuid &transitionID, std::optional<std::uint32_t> windowID, WindowAction action,
                               const Rect &source, const Rect &target, std::optional<QUuid> replacing);
    // A display move's record: it carries a remembered size along only when the window stood in
    // its remembered frame or the move interrupted a transition that carried one.
    void registerDisplayMoveRestoreRecord(const QUuid &transitionID, std::uint32_t windowID, const Rect &source,
                                          const Rect &target, std::optional<QUuid> replacing);
    void retargetRestoreRecord(const QUuid &transitionID, std::optional<std::uint32_t> windowID, WindowAction action,
                               const Rect &source, const Rect &target);
    // Run for every report: the record of its transition leaves the table and is settled.
    void settlePendingRestoreRecord(const WindowTransitionReport &report);

    SplitCyclePendingIntent m_pendingSplitCycleIntent;
    WindowRestoreSizeMemory m_restoreSizes;
    QHash<QUuid, PendingRestoreRecord> m_pendingRestoreRecords;
    QHash<QUuid, DragRestoreInFlight> m_dragRestoresInFlight;
    std::shared_ptr<WindowDragRestoreDriving> m_dragRestoreDriver;
    std::optional<QUuid> m_dragRestoreCoverOwner;

    struct DragRestoreRun;
    static QCoro::Task<> runDragRestore(WeakHandle handle, std::shared_ptr<DragRestoreRun> run);
    // The covered step, the cover's motion and the grown step: whether the frame was written
    // (nothing when the restore stopped) and the anchoring found.
    static QCoro::Task<std::pair<std::optional<bool>, WindowDragRestoreMotion::Anchoring>>
    restoreSizeUnderCover(WeakHandle handle, std::shared_ptr<DragRestoreRun> run, WindowDragRestoreMotion motion);
    // One frame change: two writes in a frame-write session, the position from `origin` as the
    // frame is written. Nothing when the restore stopped being current.
    static QCoro::Task<std::optional<bool>> writeDragRestoreFrame(WeakHandle handle,
                                                                  std::shared_ptr<DragRestoreRun> run, Size size,
                                                                  std::function<Point()> origin, bool positionFirst);
    // A finished drag restore's window followed as a move's is, where a write of it went unanswered
    // or it ended on a display change.
    void followDragRestore(const DragRestoreRun &run, std::optional<Rect> observed, bool endedOnADisplayChange);
    // One frame of a drag restore through the one door (WindowFrameWrite::write).
    // A position is taken from `origin` as it goes, so it follows the pointer between the writes.
    static QCoro::Task<bool> writeDragRestoreAttributes(WeakHandle handle, std::shared_ptr<DragRestoreRun> run,
                                                        Size size, std::function<Point()> origin,
                                                        QList<WindowAccessibilityAttribute> writes);
    // Gives the pointer's move back to the window manager when the restore took it, while the
    // service still exists.
    static QCoro::Task<> handBackInteractiveMove(WeakHandle handle, std::shared_ptr<DragRestoreRun> run);
    // === end of placement: split cycles, interruption, remembered sizes ==========================

    // === Tiling (WindowTilingCoordinator) ======================================================
private:
    // Last, so that the coordinator goes first, while everything it refers to still exists.
    class TilingHost;
    std::unique_ptr<TilingHost> m_tilingHost;
    std::unique_ptr<WindowTilingCoordinator> m_tiling;

    // === Window activation =====================================================================
    // The service as the activation coordinator's host (WindowManagerService.cpp).
    class ActivationHost;
    std::unique_ptr<ActivationHost> m_activationHost;
    std::unique_ptr<WindowActivationCoordinator> m_activation;
};

} // namespace Vorazar
