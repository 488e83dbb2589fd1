#pragma once

#include "Features/DockPreviews/DockApplicationMatcher.h"
#include "Features/DockPreviews/DockHitTesterInterface.h"
#include "Platform/AXValue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace Vorazar {

class Scheduler;
class WindowManagerService;
struct MissionControlWindowEntry;

namespace Platform {
class Accessibility;
class Workspace;
class WindowServer;
} // namespace Platform

// Answers, through accessibility, which running application's Dock icon lies under a point,
// whether the Dock's context menu is open (the Dock's process, or where no process is the Dock
// a process showing a window on the Dock's layer, has a menu in focus), and which window's Mission Control thumbnail is under
// a point (and presses its close control). Accessibility calls block on other processes, so the
// answers are cached for short fixed times on the scheduler's uptime; an entry is valid while
// now < its refreshAfter. Main thread only.
class DockHitTester final : public DockHitTesterInterface {
public:
    // What the tester reads of the window service; each may be replaced on its own.
    struct Environment {
        // The accessibility element at a Cocoa point; none where the hit test fails.
        std::function<std::optional<Platform::AXElement>(Point cocoaPoint)> elementAt;
        // The primary display's height, which turns Cocoa space into accessibility space.
        std::function<double()> primaryHeight;
        // The displays' frames, accessibility space.
        std::function<QList<Rect>()> displayFrames;
        // An application's windows, minimized ones included, on the current desktops only.
        std::function<QList<WindowDescriptor>(std::int32_t processIdentifier)> windowsForProcess;

        // The window service's hit test, screen geometry and lists. It must outlive the environment.
        static Environment live(WindowManagerService &windowManager);
    };

    struct System {
        Platform::Accessibility &accessibility;
        Platform::Workspace &workspace;
        Platform::WindowServer &windowServer;
        Scheduler &scheduler;
    };

    // Elements examined upward from the hit element.
    static constexpr int dockItemWalkLimit = 10;
    static constexpr int windowContextWalkLimit = 12;
    static constexpr int closeControlWalkLimit = 8;
    // Cache lifetimes, in seconds of uptime.
    static constexpr double contextMenuLifetime = 0.06;
    static constexpr double windowListLifetime = 0.15;
    static constexpr double runningApplicationsLifetime = 0.75;
    static constexpr double systemProcessLifetime = 1.5;
    static constexpr double dockApplicationLifetime = 5;
    static constexpr qsizetype windowListPruneThreshold = 16;
    // The window-server layer of the Dock's own windows.
    static constexpr std::int64_t dockLayer = 20;

    // `bundleIdentifierAt` reads the identifier of the application at a local file location;
    // none: Dock items are matched by location and title only.
    DockHitTester(Environment environment, System system,
                  DockApplicationMatcher::BundleIdentifierReader bundleIdentifierAt = {});

    std::optional<DockApplicationHit> dockApplication(Point point) override;
    bool isShowingContextMenu() override;
    std::optional<WindowDescriptor> missionControlWindowDescriptor(Point point) override;
    bool pressMissionControlCloseControl(Point point) override;

private:
    struct WalkAttributes {
        QString role;
        QString subrole;
        std::optional<QString> title;
        std::optional<QString> description;
        std::optional<QUrl> url;
        std::optional<Platform::AXElement> parent;
    };
    struct WindowHitTestContext {
        QSet<QString> candidateTitles;
        QStringList normalizedCandidateTitles;
        std::optional<std::int32_t> processIdentifier;
        bool foundSystemOwner = false;
        bool containsDockItem = false;
    };
    struct RunningApplicationCandidates {
        double refreshAfter = 0;
        QList<DockApplicationMatchCandidate> candidates;
        QHash<std::int32_t, Platform::RunningApplication> applicationsByPID;
    };
    struct WindowDescriptorEntry {
        double refreshAfter = 0;
        QList<WindowDescriptor> descriptors;
    };
    struct SystemBundleCache {
        double refreshAfter = 0;
        QHash<std::int32_t, bool> values;
    };
    struct ContextMenuCache {
        double refreshAfter = 0;
        bool isShowing = false;
    };
    struct DockApplicationCache {
        double refreshAfter = 0;
        Platform::AXElement element;
    };
    struct DockWindowCache {
        double refreshAfter = 0;
        // Accessibility frames of the on-screen Dock-layer windows, by owner process.
        QList<std::pair<std::int32_t, Rect>> windows;
    };

    double now() const;
    std::optional<WalkAttributes> dockWalkAttributes(Platform::AXElement element);
    bool ownsDockWindowAt(Platform::AXElement item, Point accessibilityPoint);
    const DockWindowCache &cachedDockWindows();
    std::optional<Platform::RunningApplication> runningApplication(const QString &title,
                                                                   const std::optional<QUrl> &itemURL);
    const RunningApplicationCandidates &cachedRunningApplications();
    bool resolveShowingContextMenu();
    std::optional<Platform::AXElement> cachedDockApplicationElement();
    std::optional<QList<MissionControlWindowEntry>> missionControlWindows();
    std::optional<WindowDescriptor> windowDescriptor(const MissionControlWindowEntry &entry);
    std::optional<WindowHitTestContext> windowHitTestContext(Point point);
    bool isSystemProcess(std::int32_t processIdentifier);
    std::optional<WindowDescriptor> windowDescriptor(const WindowHitTestContext &context);
    QList<WindowDescriptor> cachedWindowDescriptors(std::int32_t processIdentifier);
    std::optional<Platform::AXElement> closeControl(Platform::AXElement element);

    Environment m_environment;
    System m_system;
    DockApplicationMatcher::BundleIdentifierReader m_bundleIdentifierAt;

    std::optional<RunningApplicationCandidates> m_runningApplicationCandidatesCache;
    QHash<std::int32_t, WindowDescriptorEntry> m_windowDescriptorCache;
    std::optional<SystemBundleCache> m_systemBundleCache;
    std::optional<ContextMenuCache> m_contextMenuCache;
    std::optional<DockApplicationCache> m_dockApplicationCache;
    std::optional<DockWindowCache> m_dockWindowCache;
};

} // namespace Vorazar
