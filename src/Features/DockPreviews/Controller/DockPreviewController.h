#pragma once

#include "Core/Previews/WindowFullPreviewController.h"
#include "Core/Previews/WindowFullPreviewPlacement.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Features/Analytics/ProductFeatureAvailability.h"
#include "Features/DockPreviews/Controller/DockPreviewThumbnailLoader.h"
#include "Features/DockPreviews/DockPosition.h"
#include "Features/DockPreviews/DockPreviewBehavior.h"
#include "Features/DockPreviews/DockPreviewControllerInterface.h"
#include "Platform/Displays.h"
#include "Shared/Geometry.h"
#include "Shared/Lifetime.h"
#include "Shared/Scheduler.h"
#include "Shared/Subscription.h"
#include "Shared/TaskSlot.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

class DockPreviewPresentation;
class FinderDiskController;
class PreferencesStore;
class WindowManagerService;

// The Dock preview: while the pointer rests on an application's Dock item it lists that
// application's windows (and the file manager's disks) as cards beside the item, and carries out
// what the user does on them: activate or restore, close, open or eject a disk, and a full-size
// preview of the hovered card. The pointer service drives it (prepare, show, cancelDismissal,
// hide); the panel itself is the presentation's. Main thread only.
class DockPreviewController final : public DockPreviewControllerInterface {
public:
    static constexpr Size thumbnailSize{208, 128};
    static constexpr double thumbnailScale = 2;
    static constexpr int concurrentCaptures = 3;
    // A closed window is looked for again after these pauses, at most three times in all.
    static constexpr double firstCloseRefreshDelay = 0.18;
    static constexpr double laterCloseRefreshDelay = 0.12;
    static constexpr int closeRefreshRetries = 2;

    // Every side effect outside the panel; each may be replaced on its own.
    struct Environment {
        // An application's windows, minimized ones included.
        std::function<QList<WindowDescriptor>(std::int32_t processIdentifier)> windowsForProcess;
        // True when the close was carried out.
        std::function<bool(const WindowDescriptor &)> closeWindow;
        std::function<bool(const WindowDescriptor &, WindowActivationSpace, std::optional<Platform::Screen>)> activate;
        // Ends as cancelled when the token stops.
        std::function<QCoro::Task<SleepResult>(double seconds, std::stop_token token)> refreshDelay;
        // Seconds of system uptime.
        std::function<double()> uptime;
        std::function<bool(std::int32_t processIdentifier)> isFinderProcess;
        // One thumbnail at 208 × 128 points, scale 2.
        DockPreviewThumbnailLoader::Capture capture;
        DockPreviewThumbnailLoader::RefreshDelay thumbnailRefreshDelay;
        // Every kept thumbnail of these windows at that size, however old; never captures.
        std::function<QHash<QString, QImage>(const QList<WindowDescriptor> &)> cachedThumbnails;
        // Captures what is not kept yet.
        std::function<QCoro::Task<>(QList<WindowDescriptor>)> prefetch;
        // The screen holding a Cocoa point (the main one when none does); none without screens.
        std::function<std::optional<Platform::Screen>(Point cocoaPoint)> screenAt;
        // The Dock's side now.
        std::function<DockPosition()> dockPosition;

        // The window service's lists (other desktops as `dockPreviewIncludesOtherSpaces` says),
        // close, activation and thumbnail cache; the scheduler's clock and sleeps. All must
        // outlive the environment.
        static Environment live(WindowManagerService &windowManager, PreferencesStore *preferences,
                                Scheduler &scheduler, std::function<bool(std::int32_t)> isFinderProcess,
                                std::function<DockPosition()> dockPosition);
    };

    // No disk controller: no disk section; no full preview: none is shown. The placement, when
    // given, is what the full preview places by; it is kept as long as the preview.
    DockPreviewController(PreferencesStore *preferences, std::unique_ptr<DockPreviewPresentation> presentation,
                          Environment environment, std::shared_ptr<FinderDiskController> finderDisks = {},
                          std::unique_ptr<WindowFullPreviewController> fullPreview = {},
                          std::unique_ptr<WindowFullPreviewDefaultPlacement> fullPreviewPlacement = {});
    ~DockPreviewController() override;
    DockPreviewController(const DockPreviewController &) = delete;
    DockPreviewController &operator=(const DockPreviewController &) = delete;

    // --- The pointer service's calls ----------------------------------------------------------
    bool isShowingPreview() const override { return isVisible(); }
    void prepare(std::int32_t processIdentifier) override;
    void show(std::int32_t processIdentifier, const Rect &dockItemFrame) override;
    void hide(bool animated, bool allowsResume) override;
    bool cancelDismissal() override;
    void setFeatureAvailability(const ProductFeatureAvailability &availability) override;
    bool isVisible() const override;
    Rect frame() const override;
    bool acceptsPointerInput() const override;
    std::optional<std::int32_t> hoveredProcessIdentifier() const override { return m_hoveredProcessIdentifier; }

    // --- The cards' gestures (through the presentation) ---------------------------------------
    void activate(const WindowDescriptor &window, DockPreviewClick click);
    void close(const WindowDescriptor &window);
    void windowCardHoverChanged(const WindowDescriptor &window, bool hovering);

    // --- Read by tests ----------------------------------------------------------------------
    DockPreviewPresentation &presentation() const { return *m_presentation; }
    DockPreviewThumbnailLoader &thumbnailLoader() const { return *m_thumbnailLoader; }
    WindowFullPreviewController *fullPreview() const { return m_fullPreview.get(); }
    bool isDismissing() const { return m_isDismissing; }
    bool isPreparing() const { return m_prefetchTask.hasTask(); }
    bool isRefreshingAfterClose() const { return m_refreshTask.hasTask(); }
    const std::optional<WindowDescriptor> &pendingClose() const { return m_pendingClose; }
    const QSet<QString> &pendingClosePreviewIDs() const { return m_pendingClosePreviewIDs; }
    DockPosition dockPosition() const { return m_dockPosition; }

private:
    struct PreparedWindows {
        std::int32_t processIdentifier = 0;
        QList<WindowDescriptor> windows;
        double preparedAt = 0;
    };

    bool featureOn() const;
    bool showsFinderDisks(std::int32_t processIdentifier) const;
    int diskCount(std::int32_t processIdentifier) const;
    bool acceptsFinderDiskActions() const;
    std::optional<QList<WindowDescriptor>> reusedPreparedWindows(std::int32_t processIdentifier) const;
    void present(const QList<WindowDescriptor> &windows, std::int32_t processIdentifier, bool animateChanges);
    void finishHiding();
    void refreshAfterClose(const WindowDescriptor &closed);
    void refreshFinderPresentation();
    void finderDisksSettingChanged(bool enabled);
    void startObservingDisks();
    void stopObservingDisks();
    void hideFullPreview();
    void startThumbnails(const QList<WindowDescriptor> &windows);
    std::optional<Platform::Screen> panelScreen() const;

    QCoro::Task<> runPreparation(Lifetime::Token alive, std::int32_t processIdentifier, std::stop_token stop);
    QCoro::Task<> runRefreshAfterClose(Lifetime::Token alive, WindowDescriptor closed, std::stop_token stop);

    PreferencesStore *m_preferences = nullptr;
    std::unique_ptr<DockPreviewPresentation> m_presentation;
    Environment m_environment;
    std::unique_ptr<DockPreviewThumbnailLoader> m_thumbnailLoader;
    std::unique_ptr<WindowFullPreviewDefaultPlacement> m_fullPreviewPlacement;
    std::unique_ptr<WindowFullPreviewController> m_fullPreview;
    std::shared_ptr<FinderDiskController> m_finderDisks;
    bool m_finderDisksEnabled = true;
    Subscription m_diskPreferenceSubscription;
    Subscription m_fullPreviewPreferenceSubscription;
    bool m_isDismissing = false;
    TaskSlot m_prefetchTask;
    TaskSlot m_refreshTask;
    std::optional<WindowDescriptor> m_pendingClose;
    QSet<QString> m_pendingClosePreviewIDs;
    Rect m_dockItemFrame{0, 0, 0, 0};
    ProductFeatureAvailability m_featureAvailability;
    DockPosition m_dockPosition = DockPosition::bottom;
    std::optional<PreparedWindows> m_preparedWindows;
    std::optional<std::int32_t> m_hoveredProcessIdentifier;
    // Tasks and callbacks that come after the controller is gone find it expired.
    Lifetime m_lifetime;
};

} // namespace Vorazar
