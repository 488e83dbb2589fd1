#pragma once

#include "Core/Overlays/Layer.h"
#include "Shared/Scheduler.h"

#include <functional>
#include <memory>

namespace Vorazar {

class OverlayPanel;
namespace Platform {
class DisplayLink;
struct DisplayRefresh;
} // namespace Platform

// The layer tree of one overlay panel and its clock. Changes are grouped in transactions; a
// change outside one is committed on the scheduler's next turn. There are no implicit actions:
// every change shows as it is. Animations are evaluated at each display refresh's target time
// and end by the clock. Each commit that changed the tree raises the panel's content sequence;
// where a frame handler paints the layers, the panel's paints carry the new number only from the
// paint of the frame that draws the change on.
// Hiding or closing the panel through the host stops every animation unfinished.
// Main thread only.
class LayerHost {
public:
    using FrameHandler = std::function<void(double targetTime)>;

    LayerHost(OverlayPanel &panel, Scheduler &scheduler, double framesPerSecond);
    // An embedded host: no panel of its own, its layers paint into a `LayerView` that is a child
    // of another window, in an area of `size()`, paced by a link at the given rate.
    LayerHost(Scheduler &scheduler, double framesPerSecond);
    ~LayerHost();
    LayerHost(const LayerHost &) = delete;
    LayerHost &operator=(const LayerHost &) = delete;

    Layer &rootLayer() { return *m_root; }
    // A panel host's panel; an embedded host has none.
    OverlayPanel &panel() const { return *m_panel; }
    bool isEmbedded() const { return m_panel == nullptr; }
    // The area the layers paint in: the panel's frame size, or the embedded view's.
    Size size() const;
    void setEmbeddedSize(Size size) { m_embeddedSize = size; }

    void begin();
    // Commits when the outermost transaction ends; animations without a begin time start now.
    void commit();
    // Commits what is pending and paints at once, at the media time or, when a refresh already
    // painted a later one, at that frame's time: painted times never go back. While the screen
    // has not shown the panel's last frame, the next refresh that finds it ready paints instead.
    void flush();
    // As flush, painting the frame the coming refresh shows (the next whole refresh period of
    // the media time): a motion just attached shows its first step now, not a refresh later.
    void flushForNextRefresh();
    bool disableActions() const { return m_disableActions; }
    void setDisableActions(bool disable) { m_disableActions = disable; }

    // The time a frame being prepared now is shown, and the presentation painted for it.
    double mediaTime() const;
    // Called with the refresh target time whenever a frame must be painted.
    void setFrameHandler(FrameHandler handler) { m_frameHandler = std::move(handler); }
    // The target time of the last frame painted; none before the first.
    std::optional<double> lastFrameTime() const { return m_lastFrame; }
    // The time of the frame on the screen now: the last one painted once its time has come, else
    // the one a refresh before it; the media time before the first paint.
    double shownFrameTime() const;
    std::uint64_t framesPainted() const { return m_framesPainted; }

    // Animates the panel's "frame" (a rectangle) or "alphaValue" (a scalar) on the same clock:
    // the panel's model value becomes the animation's end at once, each refresh moves the panel
    // to the presented value. False (and the delegate is called unfinished) for another key path
    // or value kind, and on an embedded host.
    bool animatePanel(LayerAnimation animation, const QString &key);
    const LayerAnimation *panelAnimation(const QString &key) const { return m_panelLayer->animation(key); }
    void removePanelAnimation(const QString &key) { m_panelLayer->removeAnimation(key); }

    // Hides or closes the panel; its animations end unfinished. Embedded, only the animations end.
    void orderOut();
    void close();

private:
    friend class Layer;
    void layerChanged();
    void commitAll();
    void paintWhenReady(double targetTime);
    void refresh(double targetTime);
    void paintOnceReady(double targetTime, bool running);
    void paint(double targetTime);
    void ensureLink();
    void presentPanel(double targetTime);

    OverlayPanel *m_panel = nullptr; // none when embedded
    Size m_embeddedSize;
    Scheduler &m_scheduler;
    double m_framesPerSecond;
    std::unique_ptr<Layer> m_root;
    // The panel's own frame (as bounds) and alpha (as opacity), to animate them like a layer's.
    std::unique_ptr<Layer> m_panelLayer;
    std::unique_ptr<Platform::DisplayLink> m_link;
    std::unique_ptr<Platform::DisplayLink> m_retiredLink;
    FrameHandler m_frameHandler;
    int m_depth = 0;
    bool m_disableActions = false;
    bool m_changed = false;
    TimerId m_implicitCommit;
    // Polls for the panel's readiness after a refresh it was not ready for.
    TimerId m_readyPoll;
    std::optional<double> m_lastFrame;
    std::uint64_t m_framesPainted = 0;
};

} // namespace Vorazar
