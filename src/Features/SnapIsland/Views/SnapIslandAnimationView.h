#pragma once

#include "Core/Overlays/LayerPath.h"
#include "Features/SnapIsland/SnapIslandPresentation.h"
#include "Shared/Geometry.h"
#include "Shared/Lifetime.h"

#include <functional>
#include <memory>

namespace Vorazar {

class Layer;
class LayerHost;
class Scheduler;
class SnapIslandView;
class SnapOverlayModel;

// Hosts the island's view in a panel's layer tree and reveals or hides it: the view's layer is
// masked by a path that grows from the closed shape (the notch, or a thin bar) to the whole
// island, while the content fades. Each call starts from what is on screen and replaces the
// running animation; only the latest call's completion can run. Coordinates are the panel's,
// y down. Main thread only.
class SnapIslandAnimationView {
public:
    // Receives a body to run once the animations of a call have ended or been removed.
    using CompletionHook = std::function<void(std::function<void()> body)>;

    static constexpr double revealDuration = 0.46;
    static constexpr double revealOpacityDuration = 0.2;
    static constexpr double hideDuration = 0.3;
    static constexpr double hideOpacityDuration = 0.18;
    static constexpr double maximumCornerRadius = 22;

    // The default hook runs the body on the scheduler's next turn.
    // The view's own changes (title, tile selection) move unless `reduceMotion` answers true.
    SnapIslandAnimationView(LayerHost &host, SnapOverlayModel &model, Scheduler &scheduler, CompletionHook hook = {},
                            std::function<bool()> reduceMotion = {});
    ~SnapIslandAnimationView();
    SnapIslandAnimationView(const SnapIslandAnimationView &) = delete;
    SnapIslandAnimationView &operator=(const SnapIslandAnimationView &) = delete;

    void setPresented(bool presented, const SnapIslandPresentation &presentation, bool animated,
                      std::function<void()> completion = {});
    // Sizes the content and the mask to the panel, without animation.
    void layout();

    bool isPresented() const { return m_isPresented; }
    int generation() const { return m_generation; }
    const SnapIslandPresentation &presentation() const { return m_presentation; }
    Rect bounds() const { return m_bounds; }

    // The mask for a state in bounds at the origin, y down.
    static LayerPath maskPath(const Rect &bounds, const SnapIslandPresentation &presentation, bool presented);
    // A y-down path in bounds of the height as the layer's y-up path, and back.
    static LayerPath flipped(const LayerPath &path, double height);

    Layer &viewLayer() const { return *m_viewLayer; }
    Layer &revealMask() const { return *m_revealMask; }
    Layer &hostingLayer() const { return *m_hostingLayer; }
    SnapIslandView &hostingView() const { return *m_hostingView; }

private:
    void renderContent();

    LayerHost &m_host;
    SnapOverlayModel &m_model;
    CompletionHook m_completeAnimation;
    std::unique_ptr<SnapIslandView> m_hostingView;
    Layer *m_viewLayer = nullptr;
    Layer *m_revealMask = nullptr;
    Layer *m_hostingLayer = nullptr;
    int m_observer = 0;
    int m_generation = 0;
    bool m_isPresented = false;
    bool m_renderPending = false;
    SnapIslandPresentation m_presentation;
    Rect m_bounds{0, 0, 0, 0};
    Lifetime m_alive;
};

} // namespace Vorazar
