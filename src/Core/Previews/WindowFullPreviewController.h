#pragma once

#include "Core/Windows/WindowDescriptor.h"
#include "Platform/Displays.h"
#include "Shared/Geometry.h"
#include "Shared/Lifetime.h"
#include "Shared/Scheduler.h"
#include "Shared/TaskSlot.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

namespace Platform {
class OverlayWindows;
}
class OverlayPanel;
class WindowFullPreviewCapture;
class WindowFullPreviewDefaultPlacement;
class WindowFullPreviewImageView;

// The full-size preview of the selected window card: a click-through panel laid over the
// window's own frame (or centred on the cards' display), just below the overlay of the cards.
// It shows a kept image at once, captures a fresh one 0.14 s later and refreshes it every 2 s;
// another card retargets it, and leaving a card hides it after 0.09 s unless another card takes
// over. Stale captures are dropped by generation. Main thread only.
class WindowFullPreviewController {
public:
    // The controller's collaborators; each may be replaced on its own.
    struct Environment {
        // A kept image of the window at that size and scale; never captures.
        std::function<std::optional<QImage>(const WindowDescriptor &window, Size size, double scale)> cachedImage;
        // A fresh image; the token stops when the presentation is superseded.
        std::function<QCoro::Task<std::optional<QImage>>(WindowDescriptor window, Size size, double scale,
                                                         std::stop_token token)>
            capture;
        // Where the panel goes (Cocoa space); none hides the preview.
        std::function<std::optional<Rect>(const WindowDescriptor &window,
                                          const std::optional<Platform::Screen> &screen)>
            placement;
        std::function<QCoro::Task<SleepResult>(double seconds, std::stop_token token)> sleep;
        std::function<QCoro::Task<SleepResult>(std::stop_token token)> refreshDelay;

        // The defaults: the application's full-size capture, the default placement and sleeps of
        // the scheduler (2 s between refreshes). All three must outlive the environment.
        static Environment standard(WindowFullPreviewCapture &capture,
                                    const WindowFullPreviewDefaultPlacement &placement, Scheduler &scheduler);
    };
    using PanelFactory = std::function<std::unique_ptr<OverlayPanel>()>;
    // The screen of a display number; none when that display is gone.
    using ScreenLookup = std::function<std::optional<Platform::Screen>(std::uint32_t displayID)>;

    static constexpr double retargetDelay = 0.14;
    static constexpr double releaseDelay = 0.09;
    static constexpr double refreshInterval = 2.0;
    static constexpr double defaultScale = 2.0;

    WindowFullPreviewController(Environment environment, PanelFactory panelFactory, ScreenLookup screens);
    // A controller whose click-through panel floats one level below `level` (100 under the Dock
    // preview's 101, 999 under the switcher's 1000).
    WindowFullPreviewController(int belowLevel, Platform::OverlayWindows &windows, Environment environment,
                                ScreenLookup screens);
    // Cancels the presentation and the pending release.
    ~WindowFullPreviewController();
    WindowFullPreviewController(const WindowFullPreviewController &) = delete;
    WindowFullPreviewController &operator=(const WindowFullPreviewController &) = delete;

    // Previews the window; the screen is where the cards are (none: the window's own).
    void show(const WindowDescriptor &window, const std::optional<Platform::Screen> &screen);
    // The pointer left this window's card: hide after 0.09 s unless the preview moved on.
    void release(const QString &windowID);
    // Stops everything and orders the panel out at once; there is no fade either way.
    void hide(bool animated);

    bool isPresented() const { return m_isPresented; }
    const std::optional<QString> &targetID() const { return m_targetID; }
    const std::optional<Rect> &targetFrame() const { return m_targetFrame; }
    const std::optional<QString> &displayedWindowID() const { return m_displayedWindowID; }
    const std::optional<QImage> &displayedImage() const { return m_displayedImage; }
    std::uint64_t presentationGeneration() const { return m_presentationGeneration; }
    // Made on the first present; kept for reuse.
    OverlayPanel *installedPanel() const { return m_installedPanel.get(); }
    WindowFullPreviewImageView *imageView() const;

private:
    QCoro::Task<> runPresentation(Lifetime::Token alive, WindowDescriptor window,
                                  std::optional<std::uint32_t> displayID, std::uint64_t generation,
                                  std::stop_token stop);
    QCoro::Task<> runRelease(Lifetime::Token alive, QString windowID, std::stop_token stop);
    // The screen of the target's display: nothing without a display; false when it is gone.
    bool resolveScreen(std::optional<std::uint32_t> displayID, std::optional<Platform::Screen> &screen) const;
    OverlayPanel &panel();
    void present(const QImage &image, Rect frame, const QString &windowID);
    void dismissPanel();

    Environment m_environment;
    PanelFactory m_panelFactory;
    ScreenLookup m_screens;
    std::unique_ptr<OverlayPanel> m_installedPanel;
    QPointer<WindowFullPreviewImageView> m_imageView;
    TaskSlot m_presentationTask;
    TaskSlot m_releaseTask;
    std::optional<Rect> m_targetFrame;
    std::optional<std::uint32_t> m_targetDisplayID;
    std::uint64_t m_presentationGeneration = 0;
    std::optional<QString> m_targetID;
    std::optional<QString> m_displayedWindowID;
    bool m_isPresented = false;
    std::optional<QImage> m_displayedImage;
    // Tasks that resume after the controller is gone find it expired.
    Lifetime m_lifetime;
};

} // namespace Vorazar
