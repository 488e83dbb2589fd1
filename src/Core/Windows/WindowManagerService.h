#pragma once

#include "Core/Windows/CGWindowListEntry.h"
#include "Core/Windows/MenuScanDisplaySet.h"
#include "Core/Windows/OtherSpaceWindowFilter.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowActivationRetryPolicy.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Core/Windows/WindowInteractionBackend.h"
#include "Core/Windows/WindowMetadataMatcher.h"
#include "Core/Windows/WindowMenuItem.h"
#include "Core/Windows/WindowSpaceMembership.h"
#include "Core/Windows/WindowSwitcherHistory.h"
#include "Features/Diagnostics/IssueDemoEvent.h"
#include "Platform/AXValue.h"
#include "Platform/Workspace.h"

#include <QHash>
#include <QMap>
#include <QList>
#include <QObject>
#include <QSet>

#include <cstdint>
#include <memory>
#include <optional>

namespace Vorazar {

class PreferencesStore;
class Scheduler;
class WindowActivationRetryController;
class WindowMenuTraversalBudget;

namespace Platform {
class Accessibility;
class Displays;
class WindowServer;
} // namespace Platform

// The one window service: every window command, transition, tiling, inventory query and
// activation passes through it. Main thread only.
//
// The class is declared here once with all of its state; its operations live in files by
// concern, each a part of this class:
//   WindowManagerService.cpp   construction, start() and stop()
//   WindowInventory.cpp        the window inventory: caches, listings, the switcher's lists
//   WindowFocus.cpp            the focused window and the window an element belongs to
//   PointerElementResolution.cpp  the element and the draggable window under the pointer, the
//                              displays of the menu scan
//   WindowMenuSelection.cpp    pressing a window's item in its application's Window menu
//   WindowActivation.cpp       bringing a window to the front, with retries and across Spaces
// Add new concerns the same way: state below, operations in a file of their own.
class WindowManagerService : public QObject {
    Q_OBJECT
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

    // Collaborators a caller may supply; the constructor builds each one left absent.
    struct Collaborators {
        // Default: accessibility trust asked of the client, no screen-recording permission,
        // no reduced motion, and no hooks.
        std::optional<WindowInteractionBackend> interactionBackend;
    };

    // The window-server list prepared for matching, built once per read of the list.
    struct WindowMetadataBuckets {
        // Uptime of the list it was built from; 0 for the empty buckets.
        double timestamp = 0;
        // Per owner process, every listed window as a match candidate, in list order.
        QHash<std::int32_t, QList<WindowMetadataMatchCandidate>> candidatesByPID;
        // Per owner process, the same windows with all their list fields, in list order.
        QHash<std::int32_t, QList<OtherSpaceWindowCandidate>> otherSpaceCandidatesByPID;
        // Position in the front-to-back list (0 = frontmost); a number listed twice keeps its
        // last position.
        QHash<std::uint32_t, qsizetype> windowOrder;

        static WindowMetadataBuckets make(const QList<CGWindowListEntry> &windows, double timestamp);
    };

    // Does no I/O; start() does.
    WindowManagerService(PreferencesStore &preferences, System system, Collaborators collaborators = {},
                         QObject *parent = nullptr);
    ~WindowManagerService() override;

    // Sets the accessibility messaging timeout of the process (0.25 s on the system-wide element).
    void start();
    // Undoes start(); safe to call twice.
    void stop();

    // --- Set by the application controller --------------------------------------------------

    // The application window commands aim at while the menu-bar menu targets it.
    std::optional<std::int32_t> preferredTargetProcessIdentifier() const { return m_preferredTargetProcessIdentifier; }
    void setPreferredTargetProcessIdentifier(std::optional<std::int32_t> pid) { m_preferredTargetProcessIdentifier = pid; }
    // While true (this application's own menu-bar window is open) the focused-window lookups
    // skip this process.
    bool excludesOwnProcess() const { return m_excludesOwnProcess; }
    void setExcludesOwnProcess(bool excludes) { m_excludesOwnProcess = excludes; }

    const WindowInteractionBackend &interactionBackend() const { return m_interactionBackend; }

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

    // --- Window inventory (WindowInventory.cpp) ----------------------------------------------

    // The windows of one application, front to back. Empty without accessibility permission or
    // when no running application has the identifier.
    QList<WindowDescriptor> windows(std::int32_t processIdentifier, bool includeMinimized, bool includeOtherSpaces);
    // The windows of every regular application, front to back.
    QList<WindowDescriptor> allWindows(bool includeMinimized, bool includeOtherSpaces);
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

    static constexpr double runningApplicationsMaximumAge = 1.0;
    static constexpr double windowMetadataMaximumAge = 0.2;

private:
    QList<WindowDescriptor> accessibleWindowDescriptors(const Platform::RunningApplication &application,
                                                        bool includeMinimized,
                                                        const QList<WindowMetadataMatchCandidate> &matchCandidates);
    QList<WindowDescriptor> otherSpaceWindowDescriptors(const Platform::RunningApplication &application,
                                                        const QList<OtherSpaceWindowCandidate> &candidates,
                                                        const QSet<std::uint32_t> &matchedWindowIDs,
                                                        const QList<Rect> &displayBounds,
                                                        const WindowSpaceNames &spaceNames);

    // This process while excludesOwnProcess is set.
    std::optional<std::int32_t> excludedProcessIdentifier() const;

    // --- State ---------------------------------------------------------------------------
    // Main-thread state, without locks. Caches carry the uptime at which they were read.

    struct CachedRunningApplications {
        double timestamp = 0;
        QList<Platform::RunningApplication> applications;
    };
    struct CachedWindowMetadata {
        double timestamp = 0;
        QList<CGWindowListEntry> windows; // front to back
    };

    PreferencesStore &m_preferences;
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
    WindowInteractionBackend m_interactionBackend;

    std::optional<CachedWindowMetadata> m_cachedWindowMetadata;
    // Valid while its timestamp equals the list's.
    std::shared_ptr<const WindowMetadataBuckets> m_cachedWindowMetadataBucketsCache;
    std::optional<CachedRunningApplications> m_cachedRegularRunningApplications;
    WindowSwitcherHistory m_switcherHistory;

    bool m_started = false;

    // === Pointer element resolution, Window-menu selection, window activation ==================
    // PointerElementResolution.cpp, WindowMenuSelection.cpp, WindowActivation.cpp.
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

    // --- Window activation (WindowActivation.cpp) ---------------------------------------------

    // Brings the window forward: un-minimised (into the Space of `screen`, else the main
    // screen, for `current`), main and focused, its application active. True when that
    // happened at once or retries were scheduled; false when nothing was done (master switch
    // off, window gone, the move into the current Space impossible).
    bool activate(const WindowDescriptor &descriptor, WindowActivationSpace minimizedWindowSpace,
                  std::optional<Platform::Screen> screen = std::nullopt);
    // Ends the retries of the activation under way.
    void cancelWindowActivation();
    // An application became frontmost: records it, and the window an activation is bringing
    // forward (else the application's front window), in the switcher history.
    void noteApplicationActivation(std::int32_t processIdentifier);

    std::optional<ActivatingWindow> activatingWindow() const { return m_activatingWindow; }
    WindowActivationRetryController &activationRetry();

    // --- Diagnostics ---------------------------------------------------------------------------

    // Receives the service's diagnostic events.
    IssueDemoEventHandler diagnosticEventHandler() const { return m_diagnosticEventHandler; }
    void setDiagnosticEventHandler(IssueDemoEventHandler handler) { m_diagnosticEventHandler = std::move(handler); }

private:
    PointerWindowResolution classify(Platform::AXElement element);
    bool isManageable(Platform::AXElement element);

    std::optional<WindowDescriptor> currentDescriptor(const WindowDescriptor &descriptor);
    bool retryWindowActivation(const WindowDescriptor &descriptor, int attempt, std::optional<std::int64_t> requiredSpace,
                               std::optional<std::uint32_t> displayID);
    bool performWindowActivationAttempt(const WindowDescriptor &current, int attempt,
                                        std::optional<std::int64_t> requiredSpace,
                                        std::optional<std::uint32_t> displayID);
    bool activateSpaceCarrying(const WindowDescriptor &current, Platform::AXElement applicationElement, int attempt);
    void showSpaceOf(const WindowDescriptor &current);
    void diagnoseWindowUnavailable(const WindowDescriptor &descriptor, int attempt);
    bool isListedByWindowServer(const WindowDescriptor &descriptor);
    Platform::AXError raise(Platform::AXElement window);
    std::optional<Platform::AXElement> focusedWindowOf(Platform::AXElement application);
    std::optional<Rect> windowFrame(Platform::AXElement window);
    void diagnose(const QString &name, QMap<QString, QString> details);

    // Made on first use; holds the retries of the activation under way.
    std::shared_ptr<WindowActivationRetryController> m_activationRetry;
    std::optional<ActivatingWindow> m_activatingWindow;
    IssueDemoEventHandler m_diagnosticEventHandler;
    // === end of pointer resolution, Window-menu selection, window activation ===================
};

} // namespace Vorazar
