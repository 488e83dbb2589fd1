#pragma once

#include "Platform/OverlayWindows.h"

#include <QList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace Vorazar {

class Scheduler;
class SimDesktop;

namespace Platform {
class CaptureExclusions;
}

// What the Sim knows of one overlay window. Frames are in the Cocoa space.
struct SimOverlayRecord {
    std::uint32_t windowNumber = 0;
    Platform::OverlayWindowKind kind = Platform::OverlayWindowKind::panel;
    int level = 0;
    Rect frame;
    double alpha = 1;
    bool ignoresMouseEvents = false;
    bool excludedFromCapture = false;
    bool realized = false;
    bool visible = false;
    // Raised by every order front: the highest order is on top within a level.
    std::uint64_t order = 0;
    QWidget *content = nullptr;
    std::uint64_t markedSequence = 0;
    std::uint64_t paintedSequence = 0;
    // How often it was shown and hidden with nothing reaching the screen.
    int invisibleOrders = 0;
};

// What a pointer event at a point reaches: an overlay window, a Sim window, or the desktop.
struct SimOverlayHit {
    enum class Kind { desktop, overlay, window };

    Kind kind = Kind::desktop;
    std::uint32_t windowNumber = 0;

    bool operator==(const SimOverlayHit &) const = default;
};

// Overlay windows on the Sim desktop: records a test reads, and a hit test over them and the
// Sim windows. Marked content is painted one scheduler turn later while the window is shown.
// Display links tick on the scheduler at the Sim displays' rates.
class SimOverlayWindows final : public Platform::OverlayWindows {
public:
    SimOverlayWindows(SimDesktop &desktop, Scheduler &scheduler, Platform::CaptureExclusions *exclusions = nullptr);
    ~SimOverlayWindows() override;

    std::unique_ptr<Platform::OverlayWindow> makeWindow(Platform::OverlayWindowKind kind) override;
    std::unique_ptr<Platform::DisplayLink> displayLink(Rect cocoaFrame) override;
    // On unless a test turns it off.
    bool isCompositing() const override { return m_compositing; }
    void setCompositing(bool compositing) { m_compositing = compositing; }
    // Off unless a test turns it on.
    bool blursBehind() const override { return m_blursBehind; }
    void setBlursBehind(bool blurs) { m_blursBehind = blurs; }

    // Every live overlay window, oldest first.
    QList<SimOverlayRecord> records() const;
    std::optional<SimOverlayRecord> record(std::uint32_t windowNumber) const;
    // Shown overlay windows, bottom to top.
    QList<std::uint32_t> stackingOrder() const;
    // Stops painting (a stalled window server): marked content never reaches the screen.
    void setPaintingStalled(bool stalled);
    // Windows say their presentation is the server's confirmation (as X11 panels do); off
    // unless a test turns it on.
    void setPresentationConfirmed(bool confirmed);
    // Windows ask waiters to poll their confirmation this often (as composited X11 panels do);
    // 0, only at refreshes, unless a test sets it.
    void setPresentationPollSeconds(double seconds);
    // The screen lags behind every window's last paint (a busy compositing manager): no window
    // is ready for a new frame until it is turned off again.
    void setFramesLagging(bool lagging);

    // Where a click at a Cocoa point lands. Overlay windows that ignore the mouse let it
    // through; one that takes it is above a window whose layer is not above its level.
    SimOverlayHit hitTest(Point cocoaPoint) const;

    struct State;

private:
    SimDesktop &m_desktop;
    Scheduler &m_scheduler;
    std::shared_ptr<State> m_state;
    bool m_compositing = true;
    bool m_blursBehind = false;
};

} // namespace Vorazar
