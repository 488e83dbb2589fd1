#pragma once

#include "Core/Input/AeroShakeGesture.h"
#include "Core/Input/AppControllerLifecycleService.h"
#include "Core/Input/PointerEventMonitor.h"
#include "Features/Animations/MotionVector.h"
#include "Features/Animations/WindowDragMomentumPolicy.h"
#include "Features/EdgeSnap/EdgeSnapTarget.h"
#include "Features/Layouts/WindowAction.h"
#include "Platform/AXValue.h"
#include "Platform/DesktopWindowManager.h"
#include "Shared/Completion.h"
#include "Shared/Geometry.h"
#include "Shared/Lifetime.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class DockHitTesterInterface;
class DockPreviewControllerInterface;
class EdgePreviewControllerInterface;
class PreferencesStore;
class SnapIslandControllerInterface;
class WindowManagerService;

namespace Platform {
struct RunningApplication;
class Displays;
class ModifierState;
class PointerEvents;
} // namespace Platform

// Interprets the session's pointer stream: a press on the title bar of a standard window or a
// dialog becomes a drag candidate, and the candidate a window move once the window's origin
// follows the pointer at a steady size. A recognised move shows where the window would land
// (an Edge Snap zone or a Snap Island tile) and, at the release, hands the window to the window
// service's placement. Beside drags it follows three gestures: resting on a Dock icon shows
// its previews, clicking the frontmost application's Dock icon again minimizes its windows, and
// shaking a window by its title bar hides the other applications' windows (or brings them back).
// Main thread only.
class MouseInteractionService final : public AppControllerDiagnosticLifecycleService {
public:
    // The desktop the service listens to; each must outlive the service.
    struct System {
        Platform::PointerEvents &pointerEvents;
        Platform::Displays &displays;
        Platform::ModifierState &modifierState;
        Scheduler &scheduler;
    };
    // The injected behaviour; an empty entry takes its default.
    struct Options {
        // Whether a point lies in the Dock's band (the application's DockHitTestPrefilter).
        // Default: never.
        std::function<bool(Point cocoaPoint)> isDockHit;
        // Awaited before every snap drop is applied. Default: none.
        std::function<QCoro::Task<>()> beforeSnapDrop;
        // The modifier keys held now. Default: the modifier state's current flags.
        std::function<std::uint64_t()> currentModifierFlags;
        // Whether the desktop tiles Option drags itself. Default: it does not.
        std::function<bool()> systemTilesOptionDrags;
        // Where the pointer is (Cocoa space). Default: the displays' pointer location.
        std::function<Point()> currentPointerLocation;
        // The mouse buttons held now (bit 0 the left one); absent when unknown. Default: the
        // displays' pressed buttons.
        std::function<std::optional<std::uint64_t>()> pressedMouseButtons;
        // The window manager's own tiling of windows dropped at a screen edge. Default: none.
        std::function<std::optional<Platform::WindowManagerEdgeTiling>()> windowManagerEdgeTiling;
    };

    MouseInteractionService(PreferencesStore &preferences, WindowManagerService &windowManager,
                            DockHitTesterInterface &dockHitTester, EdgePreviewControllerInterface &edgePreview,
                            SnapIslandControllerInterface &snapIsland, DockPreviewControllerInterface &dockPreview,
                            System system, Options options = {});
    ~MouseInteractionService() override;
    MouseInteractionService(const MouseInteractionService &) = delete;
    MouseInteractionService &operator=(const MouseInteractionService &) = delete;

    // --- AppControllerDiagnosticLifecycleService ---
    void start() override;
    void stop() override;
    void setFeatureAvailability(const ProductFeatureAvailability &availability) override;
    void setFeatureUsageHandler(FeatureUsageHandler handler) override { m_onFeatureUsed = std::move(handler); }
    void setOwnProcessWindowInteractionEnabled(bool enabled) override;

    // The master switch, the remote availability and the feature's own setting; false for the
    // features this service does not carry.
    bool isFeatureEnabled(ProductFeature feature) const;

    // The pointer stream as the monitor delivers it (the monitor's onEvent).
    void handlePointerEvent(const PointerEvent &event);

    // --- Inspection ---
    bool isDragCandidate() const { return m_dragWindow.has_value() && m_dragInitialFrame.has_value(); }
    bool isWindowMove() const { return m_dragIsWindowMove; }
    std::optional<std::uint32_t> dragWindowID() const { return m_dragWindowID; }
    const std::optional<EdgeSnapTarget> &edgeTarget() const { return m_edgeTarget; }
    std::optional<WindowAction> islandAction() const { return m_islandAction; }
    const QList<WindowDragMomentumPolicy::Sample> &dragVelocitySamples() const { return m_dragVelocitySamples; }
    bool hasPendingSnapDrop() const { return m_pendingSnapDrop != nullptr; }
    std::optional<ProductFeature> pendingSnapDropFeature() const { return m_pendingSnapDropFeature; }
    const PointerEventMonitor &pointerMonitor() const { return m_pointerMonitor; }
    const ModifierFlagsMonitor &modifierMonitor() const { return m_modifierMonitor; }
    std::optional<std::int32_t> pendingDockPID() const { return m_pendingDockPID; }
    bool hasPendingDockFlick() const { return m_pendingDockFlick.has_value(); }
    const AeroShakeGesture &shakeGesture() const { return m_shakeGesture; }

    // Resolutions of the window under a press, and frame reads before a move is recognised.
    static constexpr int candidateReadLimit = 4;
    static constexpr int recognitionReadLimit = 8;
    static constexpr qsizetype maximumVelocitySamples = 16;
    static constexpr double velocitySampleWindow = 0.15;
    // The Snap Island never opens within this distance of the press.
    static constexpr double islandMinimumTravel = 12;
    // How far the pointer may go from where the window manager put it (an edge flip to the
    // opposite edge) and still hold the zone it held before.
    static constexpr double pointerLandingSlack = 24;

private:
    enum class DragSizeRestoration { none, pending, finished };
    struct DragRestorePointer {
        std::optional<Point> released;
        std::optional<Point> lastAnswer; // accessibility space
        // True once released where the window was left, false when the drag ended otherwise.
        Completion<bool> ended;
    };
    struct SnapDrop;

    bool tracksWindowDrags() const;

    // Drag recognition.
    void handleMouseDown(const PointerEvent &event, Point point);
    void handleDrag(Point point, double time);
    void handleMouseUp(const PointerEvent &event, Point point);
    void handleMouseMoved(Point point);
    void handleModifierFlagsChanged();
    void handlePointerInterruption();
    void beginDragCandidate(Point point, double time, const std::optional<Platform::PointerPressTarget> &pressed);
    // False when the drag was refused: the desktop switched and the pointer, put elsewhere by
    // the window manager, moved on from there.
    bool followSpaceChange(Point point);
    // A desktop switch not heard of before: no edge warp, the drag takes the desktop shown as its
    // own.
    void judgeSpaceSwitch(Point point);
    // Notes since when a zone has been held at an outer edge of the desktop, where openbox warps.
    void trackOuterEdgeHold(Point point);
    // The window manager showed another desktop since the press (an edge switch or flip).
    bool spaceSwitchedDuringDrag() const;
    void activateDrag(const Rect &frame);
    bool leftMouseButtonHeld() const;
    void abandonDragCandidate(Point point, const QString &reason);
    void rejectDrag(Point point, const QString &reason);
    void resetDrag();
    void cancelPointerInteraction();
    void restoreSizeOnDragAway(Point point, const Rect &frame, bool released);

    // Edge Snap and Snap Island targeting and drops.
    void updateSnapIsland(Point point);
    void updateDropPreview(Point point);
    void updateEdgeTarget(Point point);
    std::optional<EdgeSnapTarget> resolvedEdgeTarget(Point point, std::uint64_t modifierFlags);
    // The window manager tiles a window dropped at a screen edge itself: those drops are its own.
    bool windowManagerTilesEdgeDrops();
    // The window manager takes a drop at the top of the display (its maximize): no island opens
    // there.
    bool windowManagerTakesDropAtTop(Point point, const Rect &cocoaVisibleFrame);
    std::optional<EdgeSnapReach> edgeSnapReach(std::uint64_t modifierFlags);
    // The layout frame of an action in a usable area given in the Cocoa space, as the preview
    // shows it (accessibility space, whole points).
    std::optional<Rect> previewFrame(WindowAction action, const Rect &cocoaVisibleFrame) const;
    void syncModifierMonitor();
    // Schedules the drop at the release; false when nothing applies.
    bool decideDrop(const PointerEvent &event, Point point, MotionVector releaseVelocity);
    void scheduleEdgeDrop(const EdgeSnapTarget &target, Point point, MotionVector releaseVelocity);
    void scheduleSnapDrop(WindowAction action, ProductFeature feature, Platform::AXElement window,
                          std::optional<std::uint32_t> preferredWindowID, std::optional<Rect> targetVisibleFrame,
                          const QString &diagnosticName, Point point, std::optional<MotionVector> releaseVelocity,
                          std::optional<MotionVector> assistingDirection, QMap<QString, QString> diagnosticDetails);
    void cancelPendingSnapDrop();
    static QCoro::Task<> runSnapDrop(MouseInteractionService *self, Lifetime::Token alive,
                                     std::shared_ptr<SnapDrop> drop);
    void finishSnapDrop(const SnapDrop &drop, bool succeeded);

    // Dock hover, Dock flick and window shake (MouseInteractionDockGestures.cpp).
    struct DockFlickGesture {
        std::int32_t processIdentifier = 0;
        Point downPoint;
        double downTime = 0;
    };
    void updateDockHover(Point point, bool isRetry);
    void runDockHover(std::int32_t pid, const Rect &itemFrame);
    void scheduleDockPrefetch(std::int32_t pid, double hoverDelay);
    void scheduleDockHitTestRetry(bool resetExhaustedAttempts);
    void scheduleDockDismissal();
    void runDockDismissal();
    // While the preview shows, a context menu on the Dock closes it, the pointer still or not; the
    // watch also closes a preview whose Dock item went (the panel ended, the task button left its place).
    void scheduleDockMenuWatch();
    bool dockPreviewItemRemains();
    bool isDockContextMenuActive();
    void dismissDockPreview(bool animated);
    void cancelDockHover();
    void cancelDockHitTestRetry();
    void cancelDockDismissal(bool resumePreview);
    void cancelDockMenuWatch();
    void cancelWorkItem(std::optional<TimerId> &item);
    // Runs work after a delay unless the service has gone by then.
    TimerId afterDelay(double seconds, std::function<void(MouseInteractionService &)> work);
    void handleContextMenuPress(Point point);
    void recordDockFlickPress(const PointerEvent &event, Point point);
    void dropPendingDockFlick();
    void cancelPendingDockFlickIfMoved(Point point);
    void handleDockFlickRelease(const PointerEvent &event, Point point);
    void beginShake(Point point);
    void updateShake(Point point);
    void resetShake();
    bool shakeTriggered() const { return m_shakeGesture.hasTriggered; }
    static QString applicationName(const Platform::RunningApplication &application);

    void diagnose(const QString &name, std::optional<Point> point = std::nullopt, QMap<QString, QString> details = {});

    PreferencesStore &m_preferences;
    WindowManagerService &m_windowManager;
    DockHitTesterInterface &m_dockHitTester;
    EdgePreviewControllerInterface &m_edgePreview;
    SnapIslandControllerInterface &m_snapIsland;
    DockPreviewControllerInterface &m_dockPreview;
    Scheduler &m_scheduler;
    Options m_options;

    bool m_ownProcessWindowInteractionEnabled = false;
    ProductFeatureAvailability m_featureAvailability;
    FeatureUsageHandler m_onFeatureUsed;

    PointerEventMonitor m_pointerMonitor;
    ModifierFlagsMonitor m_modifierMonitor;

    // One drag.
    std::optional<Platform::AXElement> m_dragWindow;
    std::optional<std::uint32_t> m_dragWindowID;
    Point m_dragStart;
    double m_dragPressTime = 0; // event time of the press
    std::optional<Rect> m_dragInitialFrame; // accessibility space
    std::optional<Rect> m_dragVisibleFrame; // of the display pressed on, accessibility space
    bool m_dragStartedInTitleBar = false;
    bool m_dragIsWindowMove = false;
    std::uint64_t m_dragSpaceSwitches = 0; // the window service's count at the press
    std::uint64_t m_dragSpaceSwitchesJudged = 0; // the count whose last switch judgeSpaceSwitch saw
    bool m_dragPointerJumped = false;
    bool m_dragUntiledByWindowManager = false;
    bool m_dragFoundHeldInPlace = false; // a read before recognition found the window held in place
    // The desktop Space shown when the move was recognised: a drop after the window manager
    // switched desktops at an edge goes back there.
    std::optional<std::int64_t> m_dragSpace;
    // Where the window manager last put the pointer, and the edge zone held before it did; kept
    // while the pointer stays there.
    std::optional<Point> m_pointerLanding;
    std::optional<EdgeSnapTarget> m_heldEdgeTarget;
    int m_dragCandidateAXReadCount = 0;
    int m_dragMoveRecognitionAXReadCount = 0;
    int m_dragHeldReadsCounted = 0; // held reads, counted until the window manager is asked
    std::optional<double> m_lastDragRecognitionAXReadTime;
    QList<WindowDragMomentumPolicy::Sample> m_dragVelocitySamples;
    std::optional<Point> m_lastDragPoint;
    // The scheduler's uptime since which a zone has been held at an outer edge of the desktop.
    std::optional<double> m_outerEdgeHeldSince;
    std::optional<bool> m_dragSystemTilesOptionDrags;
    std::optional<bool> m_dragWindowManagerTilesEdges; // read at most once a drag, when first needed
    bool m_windowManagerTilingTold = false;
    DragSizeRestoration m_dragSizeRestoration = DragSizeRestoration::none;
    std::uint64_t m_dragGeneration = 0;
    std::shared_ptr<DragRestorePointer> m_dragRestorePointer;

    // Targets and the drop.
    std::optional<EdgeSnapTarget> m_edgeTarget;
    std::optional<WindowAction> m_islandAction;
    std::optional<WindowAction> m_lastReportedIslandAction;
    std::shared_ptr<SnapDrop> m_pendingSnapDrop;
    std::optional<ProductFeature> m_pendingSnapDropFeature;

    // The Dock gestures and the shake.
    std::optional<TimerId> m_dockHoverWorkItem;
    std::optional<TimerId> m_dockPrefetchWorkItem;
    std::optional<TimerId> m_dockHitTestRetryWorkItem;
    std::optional<TimerId> m_dockDismissWorkItem;
    std::optional<TimerId> m_dockMenuWatchWorkItem;
    std::optional<double> m_dockContextMenuPressTime;
    std::optional<std::int32_t> m_pendingDockPID;
    // The Dock item the preview was shown for (Cocoa space).
    Rect m_dockPreviewItemFrame;
    std::optional<DockFlickGesture> m_pendingDockFlick;
    double m_lastDockHitTest = 0;
    int m_dockHitTestRetryAttempt = 0;
    AeroShakeGesture m_shakeGesture;

    // Callbacks handed out hold a token of it, so one that outlives the service does nothing.
    Lifetime m_lifetime;
};

} // namespace Vorazar
