#pragma once

#include "Core/Input/AppControllerLifecycleService.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Features/AppExpose/AppExposeMonitoringPolicy.h"
#include "Features/DockPreviews/Controller/DockPreviewThumbnailLoader.h"
#include "Features/DockPreviews/DockPreviewBehavior.h"
#include "Features/DockPreviews/MissionControlSurface.h"
#include "Platform/Displays.h"
#include "Platform/Workspace.h"
#include "Shared/Geometry.h"
#include "Shared/Lifetime.h"
#include "Shared/Scheduler.h"
#include "Shared/Subscription.h"
#include "Shared/TaskSlot.h"

#include <QHash>
#include <QImage>
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Vorazar {

class DockHitTestPrefilter;
class DockHitTesterInterface;
class DockPreviewAnimationDriving;
class DockPreviewPresentation;
class PreferencesStore;
class UserDefaultsDomains;
class WindowListOverlayModel;
class WindowManagerService;
struct PointerEvent;
namespace Platform {
class KeyEventPoster;
class OverlayWindows;
class Permissions;
class WindowServer;
} // namespace Platform

// The companion of the system's App Exposé: while App Exposé shows one application's windows, a
// panel of cards beside the Dock lists those it shows no thumbnail for (minimized ones, or all of
// a hidden application's); a click on a card closes App Exposé and brings the window back, its
// close button closes the window. It is also the one watcher of the App Exposé surface: it keeps
// the Dock hit tester's flag current whenever the Dock preview or the Dock flick needs it.
// Nothing is watched on a system without App Exposé (no major version, or one below 27).
// Main thread only.
class AppExposeController final : public AppControllerLifecycleService {
public:
    static constexpr int firstSystemMajorVersion = 27;
    static constexpr double idlePollingInterval = 0.25;
    static constexpr double activePollingInterval = 0.05;
    static constexpr double dockSelectionLifetime = 1.5;
    static constexpr double contextMenuYield = 0.35;
    static constexpr double menuClosedYield = 0.15;
    static constexpr double windowRefreshInterval = 0.5;
    static constexpr double restoreLookInterval = 0.05;
    static constexpr int restoreLooks = 30;
    static constexpr int concurrentCaptures = 3;
    static constexpr int panelLevel = 101;
    static constexpr Size thumbnailSize{208, 128};
    static constexpr double thumbnailScale = 2;

    // What the controller reads of the window service and asks of it; each may be replaced on its own.
    struct Environment {
        // One application's windows, front to back: minimized ones and its window children
        // included, with their match evidence; none of other desktops.
        std::function<QList<WindowDescriptor>(std::int32_t processIdentifier)> windowsForProcess;
        // True when the close was carried out.
        std::function<bool(const WindowDescriptor &)> closeWindow;
        std::function<bool(const WindowDescriptor &, WindowActivationSpace, std::optional<Platform::Screen>)> activate;
        // One thumbnail at 208 × 128 points, scale 2.
        DockPreviewThumbnailLoader::Capture capture;
        // Every kept thumbnail of these windows at that size, however old; never captures.
        std::function<QHash<QString, QImage>(const QList<WindowDescriptor> &)> cachedThumbnails;
        // The screens, the capture display left out.
        std::function<QList<Platform::Screen>()> screens;
        // The screen holding a Cocoa point (the main one when none does); none without screens.
        std::function<std::optional<Platform::Screen>(Point cocoaPoint)> screenAt;
        // The displays' frames, accessibility space.
        std::function<QList<Rect>()> displayFrames;

        // The window service's lists, close, activation, thumbnail cache and screen geometry.
        // It must outlive the environment.
        static Environment live(WindowManagerService &windowManager);
    };

    // What the controller works on; each must outlive it.
    struct System {
        Platform::Workspace &workspace;
        Platform::WindowServer &windowServer;
        Platform::Displays &displays;
        Platform::Permissions &permissions;
        Platform::OverlayWindows &overlays;
        Scheduler &scheduler;
        // Posts the Escape that closes App Exposé; none: no key event can be made.
        Platform::KeyEventPoster *keyEvents = nullptr;
        // The system's major version; none, or no answer: the system has no App Exposé.
        std::function<std::optional<int>()> systemMajorVersion;
        // The Dock's preference domain "com.apple.dock"; none: default icon sizes.
        const UserDefaultsDomains *dockDomains = nullptr;
        // The Dock's side and band; none: a bottom Dock and no likely Dock hit.
        DockHitTestPrefilter *dockPrefilter = nullptr;
        // None: motion is never reduced.
        std::function<bool()> reduceMotion;
        // None: the panels animate on their own clock.
        std::shared_ptr<DockPreviewAnimationDriving> animationDriver;
    };

    AppExposeController(Environment environment, PreferencesStore &preferences, DockHitTesterInterface &dockHitTester,
                        System system);
    ~AppExposeController() override;
    AppExposeController(const AppExposeController &) = delete;
    AppExposeController &operator=(const AppExposeController &) = delete;

    // --- Lifecycle -------------------------------------------------------------------------
    void start() override;
    void stop() override;
    void setShortcutCaptureActive(bool active) override;
    void setFeatureAvailability(const ProductFeatureAvailability &availability) override;
    void setFeatureUsageHandler(FeatureUsageHandler handler) override { m_onFeatureUsed = std::move(handler); }

    // --- The cards' gestures (through the presentation) ---------------------------------------
    void restore(const WindowDescriptor &window, DockPreviewClick click);
    void close(const WindowDescriptor &window);

    // --- Read by tests ----------------------------------------------------------------------
    bool isMonitoring() const { return m_timer.isValid(); }
    double pollingInterval() const { return m_pollingInterval; }
    bool featureEnabled() const { return m_monitoringPolicy.showsMissingWindows(); }
    DockPreviewPresentation &presentation() const { return *m_presentation; }
    DockPreviewThumbnailLoader &thumbnailLoader() const { return *m_thumbnailLoader; }
    WindowListOverlayModel &model() const;
    bool isPanelVisible() const;
    std::optional<std::int32_t> presentedProcessIdentifier() const { return m_presentedPID; }
    std::optional<std::int32_t> dockSelectionProcessIdentifier() const { return m_dockSelectionPID; }
    std::optional<std::uint32_t> sessionDisplayID() const;
    bool isSessionSuppressed() const { return m_suppressedSession; }
    bool isRestoring() const { return m_restorationTask.hasTask(); }
    int enumerationCount() const { return m_enumerations; }

private:
    bool eligible(const std::optional<Platform::RunningApplication> &application) const;
    std::optional<Platform::RunningApplication> runningApplication(std::optional<std::int32_t> pid) const;
    bool systemHasAppExpose() const;
    bool monitoringWanted() const;
    bool pollAllowed() const;
    void reconcileMonitoring();
    void schedulePolling(double interval);
    void armTimer();
    void poll();
    QList<MissionControlWindowEntry> surfaceWindows();
    QList<Rect> displayFrames() const;
    void present(const QList<WindowDescriptor> &windows, std::int32_t processIdentifier);
    Rect computePlacementArea(const Platform::Screen &screen) const;
    DockPosition dockPosition() const;
    bool isLikelyDockHit(Point point) const;
    void pointerEvent(const PointerEvent &event);
    void captureDockSelection(const PointerEvent &event);
    bool isDockInteraction(Point point) const;
    void dropDockSelection();
    void hide();
    void resetMissingWindowPresentation();
    QCoro::Task<> runRestoration(Lifetime::Token alive, WindowDescriptor window, WindowActivationSpace space,
                                 std::optional<Platform::Screen> screen, int generation, std::stop_token stop);

    Environment m_environment;
    DockHitTesterInterface &m_dockHitTester;
    System m_system;
    std::unique_ptr<DockPreviewPresentation> m_presentation;
    std::unique_ptr<DockPreviewThumbnailLoader> m_thumbnailLoader;
    std::optional<Platform::Screen> m_sessionScreen;
    std::optional<Rect> m_sessionPlacementArea;
    double m_yieldsToDockUntil = 0;
    std::vector<Subscription> m_preferenceSubscriptions;
    TimerId m_timer;
    double m_pollingInterval = idlePollingInterval;
    bool m_isStarted = false;
    bool m_isSuspended = false;
    AppExposeMonitoringPolicy m_monitoringPolicy;
    FeatureUsageHandler m_onFeatureUsed;
    QList<Platform::RunningApplication> m_systemApplications;
    std::optional<Platform::RunningApplication> m_lastApplication;
    std::optional<std::int32_t> m_dockSelectionPID;
    double m_dockSelectionExpiresAt = 0;
    std::optional<std::int32_t> m_sessionApplicationPID;
    std::optional<std::int32_t> m_presentedPID;
    std::optional<std::int32_t> m_enumeratedPID;
    double m_nextWindowRefresh = 0;
    bool m_suppressedSession = false;
    TaskSlot m_restorationTask;
    int m_restorationGeneration = 0;
    int m_enumerations = 0;
    // Timers, hooks and tasks that come after the controller is gone find it expired.
    Lifetime m_lifetime;
};

} // namespace Vorazar
