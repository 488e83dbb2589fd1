#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Core/Windows/WindowInteractionBackend.h"
#include "Core/Windows/WindowSwitcherHistory.h"
#include "Platform/AXValue.h"
#include "Platform/Workspace.h"

#include <QList>
#include <QObject>

#include <cstdint>
#include <optional>

namespace Vorazar {

class PreferencesStore;
class Scheduler;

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

    // Regular, running applications in the workspace's order; the list is reused for 1 s.
    QList<Platform::RunningApplication> regularRunningApplications();
    void invalidateCachedRunningApplications();

private:
    // This process while excludesOwnProcess is set.
    std::optional<std::int32_t> excludedProcessIdentifier() const;

    // --- State ---------------------------------------------------------------------------
    // Main-thread state, without locks. Caches carry the uptime at which they were read.

    struct CachedRunningApplications {
        double timestamp = 0;
        QList<Platform::RunningApplication> applications;
    };

    PreferencesStore &m_preferences;
    Platform::Accessibility &m_accessibility;
    Platform::Workspace &m_workspace;
    Platform::WindowServer &m_windowServer;
    Platform::Displays &m_displays;
    Scheduler &m_scheduler;

    std::optional<std::int32_t> m_preferredTargetProcessIdentifier;
    bool m_excludesOwnProcess = false;
    WindowInteractionBackend m_interactionBackend;

    std::optional<CachedRunningApplications> m_cachedRegularRunningApplications;
    WindowSwitcherHistory m_switcherHistory;

    bool m_started = false;
};

} // namespace Vorazar
