#pragma once

#include "Features/SnapIsland/SnapIslandControllerInterface.h"
#include "Features/SnapIsland/Views/SnapIslandAnimationView.h"
#include "Features/SnapIsland/Views/SnapOverlayModel.h"
#include "Shared/Lifetime.h"

#include <functional>
#include <memory>

namespace Vorazar {

class LayerHost;
class OverlayPanel;
class Scheduler;
namespace Platform {
class Displays;
class OverlayWindows;
} // namespace Platform

// Owns the island's panel: a click-through overlay at the status level. For each pointer
// position of a window drag it opens, moves or closes the island on the display under the
// pointer, selects the tile under it, and says where Edge Snap must hold back. Main thread only.
class SnapIslandController final : public SnapIslandControllerInterface {
public:
    SnapIslandController(Platform::OverlayWindows &windows, const Platform::Displays &displays, Scheduler &scheduler,
                         std::function<bool()> shouldReduceMotion,
                         SnapIslandAnimationView::CompletionHook completeAnimation = {});
    ~SnapIslandController() override;

    // Nothing to start: the panel shows on the first qualifying update().
    void start() {}
    // Closes the island at once, without the closing animation; safe to call twice.
    void stop();

    bool isVisible() const override;
    std::optional<WindowAction> update(const Platform::Screen &screen, Point point, bool onlyNearNotch,
                                       const SnapIslandConfiguration &configuration, bool onlyNotchedDisplays) override;
    std::optional<WindowAction> updateSelection(Point point) override;
    void hide() override;
    bool suppressesEdgeSnap(Point point) const override;
    bool containsPointer(Point point) const override;
    bool isShown() const override { return m_isShown; }
    Rect frame() const override { return m_frame; }

    Rect displayFrame() const { return m_displayFrame; }
    SnapOverlayModel &model() { return m_model; }
    const SnapOverlayModel &model() const { return m_model; }
    const OverlayPanel &panel() const { return *m_panel; }
    SnapIslandAnimationView &animationView() { return *m_animationView; }

private:
    const Platform::Displays &m_displays;
    std::function<bool()> m_shouldReduceMotion;
    SnapOverlayModel m_model;
    std::unique_ptr<OverlayPanel> m_panel;
    std::unique_ptr<LayerHost> m_host;
    std::unique_ptr<SnapIslandAnimationView> m_animationView;
    bool m_isShown = false;
    Rect m_displayFrame{0, 0, 0, 0};
    Rect m_frame{0, 0, 0, 0};
    Lifetime m_alive;
};

} // namespace Vorazar
