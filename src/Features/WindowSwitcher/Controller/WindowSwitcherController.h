#pragma once

#include "Core/Overlays/OverlayPanel.h"
#include "Core/Previews/WindowFullPreviewController.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Features/WindowSwitcher/Controller/WindowSwitcherMutationExpectation.h"
#include "Features/WindowSwitcher/PointerSelectionState.h"
#include "Features/WindowSwitcher/WindowSwitcherControllerInterface.h"
#include "Core/Previews/WindowListOverlayModel.h"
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

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

class LayerHost;
class PreferencesStore;
class ScreenGeometry;
class SwitcherIconColorCache;
class WindowFullPreviewCapture;
class WindowFullPreviewDefaultPlacement;
class WindowManagerService;
class WindowSwitcherView;
namespace Platform {
class Accessibility;
class KeyboardLayout;
class OverlayWindows;
class WindowServer;
} // namespace Platform

// The keyboard window switcher: one session from the first switch key to the activation, close,
// quit or cancel that ends it. It lists the windows (all, most recent first, or one
// application's), orders them by the priority applications, shows the cards on the display of
// the first window, follows key presses and hovers, activates the chosen window, and closes or
// quits without ending the session, polling the window list until the change shows. Thumbnails
// come from the shared cache; the selected window can be previewed at full size. Main thread.
class WindowSwitcherController final : public WindowSwitcherControllerInterface {
public:
    // Whose windows a session lists: one process's, or all (no process).
    struct Scope {
        std::optional<std::int32_t> application;
        static Scope allWindows() { return {}; }
        static Scope of(std::int32_t processIdentifier) { return {processIdentifier}; }
        bool isAllWindows() const { return !application; }
        bool operator==(const Scope &) const = default;
    };

    // Every side effect outside the panel and the model.
    struct Environment {
        // Most recently used first; none: every application.
        std::function<QList<WindowDescriptor>(std::optional<std::int32_t> processIdentifier)> initialWindows;
        // One application's windows, minimized ones and (as the setting says) other desktops included.
        std::function<QList<WindowDescriptor>(std::int32_t processIdentifier)> candidates;
        std::function<bool(const WindowDescriptor &)> activate;
        std::function<bool(const WindowDescriptor &)> close;
        std::function<bool(const WindowDescriptor &)> quit;
        // The window service still resolves the window.
        std::function<bool(const WindowDescriptor &)> isAvailable;
        std::function<QCoro::Task<std::optional<QImage>>(WindowDescriptor window, Size maximumSize)> snapshot;
        std::function<QCoro::Task<QHash<QString, QImage>>(QList<WindowDescriptor> windows, Size maximumSize)> snapshots;
        // Kept images only, at most maximumAge seconds old; never captures.
        std::function<QHash<QString, QImage>(const QList<WindowDescriptor> &windows, Size maximumSize,
                                             double maximumAge)>
            cachedSnapshots;
        std::function<QCoro::Task<>()> prepareCapture;
        // Cancelled when the token stops.
        std::function<QCoro::Task<SleepResult>(double seconds, std::stop_token token)> sleep;
        std::function<bool()> reduceMotion;
        std::function<QCoro::Task<SleepResult>(std::stop_token token)> thumbnailRefreshDelay;

        // The live one: the window service's lists, activation (minimized windows back where they
        // were, no screen), close, quit and thumbnails; sleeps on the scheduler. All must outlive it.
        static Environment live(WindowManagerService &windowManager, Scheduler &scheduler,
                                std::function<bool()> reduceMotion);
    };

    // What the panel and its defaults are built on; each must outlive the controller.
    struct System {
        Platform::OverlayWindows &overlays;
        const Platform::Displays &displays;
        Scheduler &scheduler;
        // The layout the key labels are spelled in, read each time the cards are labelled.
        const Platform::KeyboardLayout &keyboardLayout;
        // The system's Reduce Motion; none: never reduced.
        std::function<bool()> reduceMotion;
        // The full-size preview's capture and what it places by; without all three and no
        // preview given, there is no full-size preview.
        WindowFullPreviewCapture *fullPreviewCapture = nullptr;
        Platform::WindowServer *windowServer = nullptr;
        Platform::Accessibility *accessibility = nullptr;
    };

    static constexpr int panelLevel = 1000;
    static constexpr double pointerHoverThreshold = 0.5;
    static constexpr std::int64_t mutationRefreshDelaysMilliseconds[] = {0, 120, 180, 300, 400};
    static constexpr double panelResizeDuration = 0.22;
    static constexpr Size thumbnailSize{194, 132};
    static constexpr double thumbnailScale = 2;
    static constexpr double cachedThumbnailMaximumAge = 15;
    static constexpr qsizetype thumbnailBatchLimit = 12;
    static constexpr double thumbnailRefreshInterval = 2;

    // Absent parts take their defaults: the level-1000 interactive overlay panel, the full-size
    // preview one level below the panel.
    WindowSwitcherController(Environment environment, PreferencesStore &preferences, System system,
                             std::unique_ptr<OverlayPanel> panel = {},
                             std::unique_ptr<WindowFullPreviewController> fullPreview = {});
    ~WindowSwitcherController() override;
    WindowSwitcherController(const WindowSwitcherController &) = delete;
    WindowSwitcherController &operator=(const WindowSwitcherController &) = delete;

    // --- The keyboard event tap's calls -----------------------------------------------------
    bool isShowing() const override { return isVisible(); }
    bool isAvailable() const override { return true; }
    void hide() override;
    void prepareForPresentation() override;
    void setSwitcherShortcuts(const CommandShortcuts &shortcuts) override;
    void setFeatureAvailability(const ProductFeatureAvailability &availability) override;
    bool show(bool reverse) override;
    bool showCurrentApplication(std::int32_t processIdentifier, bool reverse) override;
    void select(int offset) override;
    void selectNumber(int number) override;
    void closeSelection() override;
    void activateSelection() override;
    void quitSelection() override;

    bool isVisible() const;
    // Opens or re-opens the panel for a list; false (nothing changed) for fewer than two windows,
    // no display, or the feature off.
    bool presentSwitcher(QList<WindowDescriptor> windows, bool reverse, Scope scope);

    // --- The card view's calls --------------------------------------------------------------
    void selectFromPointer(const WindowDescriptor &window);
    void activateFromPointer(const WindowDescriptor &window);
    void close(const WindowDescriptor &window);

    // --- Read by tests ----------------------------------------------------------------------
    WindowListOverlayModel &model() { return m_model; }
    const WindowListOverlayModel &model() const { return m_model; }
    OverlayPanel &panel() const { return *m_panel; }
    LayerHost &host() const { return *m_host; }
    WindowSwitcherView &view() const { return *m_view; }
    WindowFullPreviewController *fullPreview() const { return m_fullPreview.get(); }
    const std::optional<Scope> &activeScope() const { return m_activeScope; }
    const QList<WindowSwitcherMutationExpectation> &pendingMutationExpectations() const { return m_pendingMutations; }
    std::int64_t sessionGeneration() const { return m_sessionGeneration; }
    bool isRefreshingAfterMutation() const { return m_mutationRefreshTask.hasTask(); }
    bool isLoadingThumbnails() const { return m_thumbnailTask.hasTask(); }

    // --- Thumbnails and the full-size preview -------------------------------------------------
    void loadThumbnails(QList<WindowDescriptor> windows, Size size);
    void loadSelectedThumbnailIfNeeded();
    void updateFullPreview();

private:
    void activate(const WindowDescriptor &window);
    void selectionDidChange();
    QList<WindowDescriptor> ordered(QList<WindowDescriptor> windows, bool reverse, Scope scope) const;
    bool ordersByPriority(bool reverse, Scope scope) const;
    QList<WindowDescriptor> windows(Scope scope) const;
    bool isListed(const QString &id) const;
    bool featureOn() const;
    void refreshAfterMutation(WindowSwitcherMutationExpectation expectation);
    void reconcile(const QList<WindowDescriptor> &fresh);
    bool applyVisibleWindowsMutation(const std::function<void()> &change);
    void updatePanelFrame(bool animated);
    std::optional<Platform::Screen> panelScreen() const;

    QCoro::Task<> runCapturePreparation(Lifetime::Token alive, std::stop_token stop);
    QCoro::Task<> runThumbnails(Lifetime::Token alive, QList<WindowDescriptor> windows, Size size,
                                std::int64_t generation, std::stop_token stop);
    QCoro::Task<> runSelectedThumbnail(Lifetime::Token alive, WindowDescriptor window, std::int64_t generation,
                                       std::stop_token stop);
    QCoro::Task<> runMutationRefresh(Lifetime::Token alive, std::int64_t generation, Scope scope, std::stop_token stop);

    WindowListOverlayModel m_model;
    PreferencesStore &m_preferences;
    System m_system;
    std::unique_ptr<OverlayPanel> m_panel;
    std::unique_ptr<LayerHost> m_host;
    Environment m_environment;
    std::unique_ptr<ScreenGeometry> m_fullPreviewGeometry;
    std::unique_ptr<WindowFullPreviewDefaultPlacement> m_fullPreviewPlacement;
    std::unique_ptr<WindowFullPreviewController> m_fullPreview;
    std::unique_ptr<SwitcherIconColorCache> m_iconColors;

public:
    // The icon colours the cards share; the practice switcher uses them too.
    SwitcherIconColorCache &iconColors() const { return *m_iconColors; }

private:
    WindowSwitcherView *m_view = nullptr;
    Subscription m_fullPreviewPreferenceSubscription;
    TaskSlot m_capturePreparationTask;
    TaskSlot m_thumbnailTask;
    TaskSlot m_selectionThumbnailTask;
    TaskSlot m_mutationRefreshTask;
    QList<WindowSwitcherMutationExpectation> m_pendingMutations;
    PointerSelectionState m_pointerSelection;
    std::optional<Scope> m_activeScope;
    bool m_preservesPriorityOrder = false;
    std::int64_t m_sessionGeneration = 0;
    ProductFeatureAvailability m_featureAvailability;
    // Tasks that resume after the controller is gone find it expired.
    Lifetime m_lifetime;
};

} // namespace Vorazar
