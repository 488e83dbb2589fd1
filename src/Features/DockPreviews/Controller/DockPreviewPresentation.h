#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Features/DockPreviews/DockPreviewBehavior.h"
#include "Features/DockPreviews/DockPreviewScrollState.h"
#include "Features/DockPreviews/FinderDisk.h"
#include "Shared/Geometry.h"
#include "Shared/Interface/Material.h"
#include "Shared/Lifetime.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Vorazar {

class DockPreviewAnimationDriving;
class DockPreviewView;
class DockPreviewViewport;
class FinderDiskController;
class LayerHost;
class OverlayPanel;
class PreferencesStore;
class Scheduler;
class WindowListOverlayModel;
namespace Platform {
class OverlayWindows;
}

// The floating panel of window cards beside a Dock icon (and for the App Exposé companion): it
// hosts the card view, moves, resizes and fades the panel, lets a fading panel be brought back,
// keeps the previous application's panel fading out while the next one appears, and remembers
// each application's scroll position. Its callers decide what is listed and where; gestures come
// back through the callbacks, and only from the current panel. Main thread only.
class DockPreviewPresentation {
public:
    using PanelFactory = std::function<std::unique_ptr<OverlayPanel>()>;

    static constexpr int panelLevel = 101;
    static constexpr double fadeDuration = 0.14;
    static constexpr double switchDuration = 0.18;
    static constexpr double resizeDuration = 0.18;
    static constexpr int rememberedProcessLimit = 16;

    // What the panels are built on; each must outlive the presentation.
    struct System {
        Scheduler &scheduler;
        double framesPerSecond = 60;
        // The system's Reduce Motion, read at each call; none: never reduced.
        std::function<bool()> reduceMotion;
        // Whether the desktop blurs behind the panel, read at each paint; none: it does not.
        BackdropBlurQuery backdropBlurs;
    };

    // The interactive level-101 overlay panel.
    static PanelFactory defaultPanelFactory(Platform::OverlayWindows &windows);

    // No driver: the panels animate on their own clock.
    DockPreviewPresentation(PreferencesStore *preferences, System system, PanelFactory panelFactory,
                            std::shared_ptr<DockPreviewAnimationDriving> animationDriver = {});
    ~DockPreviewPresentation();
    DockPreviewPresentation(const DockPreviewPresentation &) = delete;
    DockPreviewPresentation &operator=(const DockPreviewPresentation &) = delete;

    // --- Callbacks (from the current panel's cards only) --------------------------------------
    std::function<void(const WindowDescriptor &)> activate = [](const WindowDescriptor &) {};
    // Takes precedence over `activate`.
    std::function<void(const WindowDescriptor &, DockPreviewClick)> activateClick;
    std::function<void(const WindowDescriptor &)> close = [](const WindowDescriptor &) {};
    std::function<void(const FinderDisk &)> openDisk = [](const FinderDisk &) {};
    std::function<void(const FinderDisk &)> ejectDisk = [](const FinderDisk &) {};
    std::function<void()> ejectAllDisks = [] {};
    std::function<void(const WindowDescriptor &, bool hovering)> hoverWindow;
    // Each time hiding has finished.
    std::function<void()> didHide;
    // The cards scrolled or the strip resized while the panel shows.
    std::function<void()> viewportDidChange;

    PreferencesStore *preferences() const { return m_preferences; }
    void setPreferences(PreferencesStore *preferences) { m_preferences = preferences; }
    // The file manager's name for the header of a panel of disks alone.
    void setFileManagerName(std::optional<QString> name) { m_fileManagerName = std::move(name); }
    const std::optional<QString> &fileManagerName() const { return m_fileManagerName; }
    // Whether the desktop blurs behind the panels now, as the panels ask at each paint.
    bool backdropBlurs() const { return m_system.backdropBlurs && m_system.backdropBlurs(); }

    // Shows the list beside the icon or updates the panel already shown. `retainingThumbnailIDs`
    // absent keeps the thumbnails of the listed windows; `finderDisks` present adds the disk
    // section.
    void present(const QList<WindowDescriptor> &windows, std::int32_t processIdentifier, const Rect &frame,
                 const QHash<QString, QImage> &cachedThumbnails, bool animateChanges,
                 const std::optional<QSet<QString>> &retainingThumbnailIDs = std::nullopt,
                 std::shared_ptr<FinderDiskController> finderDisks = {});
    // Fades out (resumable or not) or hides at once.
    void hide(bool animated, bool allowsResume);
    // Brings back a resumable fade-out; false when none runs or it may not be resumed.
    bool cancelDismissal();
    // Whether a running dismissal may still be resumed.
    bool dismissalAllowsResume() const { return m_dismissalAllowsResume; }
    // Fades a running dismissal back in; false when none runs.
    bool resumeCurrentPanel();
    void setTemporarilyHidden(bool hidden);
    // The listed window whose card lies under a point (Cocoa space).
    std::optional<WindowDescriptor> window(Point point) const;

    bool isVisible() const;
    Rect frame() const;
    bool acceptsPointerInput() const;
    DockPreviewScrollState scrollState() const;
    WindowListOverlayModel &model() const { return *m_model; }
    std::weak_ptr<WindowListOverlayModel> modelReference() const { return m_model; }

    // --- Read by tests ----------------------------------------------------------------------
    OverlayPanel &panel() const;
    LayerHost &host() const;
    DockPreviewView *view() const;
    std::optional<std::int32_t> processIdentifier() const { return m_processIdentifier; }
    bool isDismissing() const { return m_dismissalIdentifier.has_value(); }
    qsizetype outgoingPanelCount() const { return m_outgoingPanels.size(); }
    QList<OverlayPanel *> outgoingPanels() const;
    double contentOffset() const;
    std::optional<double> rememberedOffset(std::int32_t processIdentifier) const;
    const QList<std::int32_t> &rememberedProcesses() const { return m_rememberedProcesses; }

private:
    struct Panel;
    struct OutgoingPreview {
        std::shared_ptr<WindowListOverlayModel> model;
        std::shared_ptr<DockPreviewViewport> viewport;
        std::shared_ptr<Panel> panel; // last: its view goes before the model it shows
        std::int32_t processIdentifier = 0;
    };
    struct SavedScrollPosition {
        double offset = 0;
        QSet<QString> windowIDs;
    };

    std::shared_ptr<Panel> makePanel();
    std::shared_ptr<DockPreviewViewport> makeViewport(double offset, double width) const;
    void installView(const std::shared_ptr<Panel> &panel);
    bool isCurrent(const std::weak_ptr<Panel> &panel) const;
    void retireCurrentPanel(bool animated);
    void finishOutgoingPanel(const QUuid &identifier, const std::shared_ptr<Panel> &panel);
    void removeOutgoingPanels();
    void finishHiding();
    void rememberScroll(std::int32_t processIdentifier, const WindowListOverlayModel &model,
                        const DockPreviewViewport &viewport);
    double restoredOffset(std::int32_t processIdentifier, const QList<WindowDescriptor> &windows) const;
    bool motionReduced() const;
    static void dismantle(Panel &panel);

    PreferencesStore *m_preferences = nullptr;
    System m_system;
    PanelFactory m_panelFactory;
    std::shared_ptr<DockPreviewAnimationDriving> m_animationDriver;
    std::shared_ptr<WindowListOverlayModel> m_model;
    std::shared_ptr<FinderDiskController> m_finderDisks;
    std::optional<QString> m_fileManagerName;
    std::shared_ptr<DockPreviewViewport> m_viewport;
    std::shared_ptr<Panel> m_panel;
    std::optional<std::int32_t> m_processIdentifier;
    std::optional<QUuid> m_dismissalIdentifier;
    bool m_dismissalAllowsResume = true;
    // In retirement order.
    QList<std::pair<QUuid, OutgoingPreview>> m_outgoingPanels;
    QHash<std::int32_t, SavedScrollPosition> m_rememberedOffsets;
    QList<std::int32_t> m_rememberedProcesses;
    // Callbacks that arrive after the presentation is gone find it expired.
    Lifetime m_lifetime;
};

} // namespace Vorazar
