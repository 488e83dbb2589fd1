#pragma once

#include "Features/EdgeSnap/EdgePreviewControllerInterface.h"
#include "Features/EdgeSnap/Preview/EdgePreviewModel.h"

#include <functional>
#include <memory>

namespace Vorazar {

class EdgePreviewView;
class LayerHost;
class OverlayPanel;
class Scheduler;
namespace Platform {
class Displays;
class OverlayWindows;
} // namespace Platform

// Owns the click-through panel that shows where a dragged window will land: it fades in where
// the target is, glides to each new target and disappears at once on hide. Whether the preview
// shows is the panel's visibility. Main thread only.
class EdgePreviewController final : public EdgePreviewControllerInterface {
public:
    static constexpr double glideDuration = 0.14;
    static constexpr double fadeInDuration = 0.12;

    EdgePreviewController(Platform::OverlayWindows &windows, const Platform::Displays &displays, Scheduler &scheduler,
                          std::function<bool()> shouldReduceMotion);
    ~EdgePreviewController() override;

    // Nothing to start: the panel shows on the first show().
    void start() {}
    // Takes the preview down at once; safe to call twice.
    void stop() { hide(); }

    bool isShowingPreview() const override { return isVisible(); }
    void show(const Rect &accessibilityFrame, WindowAction action) override;
    void hide() override;
    std::optional<WindowAction> currentAction() const override { return m_model.action(); }
    bool isVisible() const override;

    const EdgePreviewModel &model() const { return m_model; }
    const OverlayPanel &panel() const { return *m_panel; }
    const LayerHost &host() const { return *m_host; }
    EdgePreviewView &view() const { return *m_view; }

private:
    const Platform::Displays &m_displays;
    std::function<bool()> m_shouldReduceMotion;
    EdgePreviewModel m_model;
    std::unique_ptr<OverlayPanel> m_panel;
    std::unique_ptr<LayerHost> m_host;
    EdgePreviewView *m_view = nullptr;
};

} // namespace Vorazar
