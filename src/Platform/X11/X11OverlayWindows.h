#pragma once

#include "Platform/OverlayWindows.h"

#include <QString>

#include <functional>
#include <memory>

namespace Vorazar {

class Scheduler;
class X11OverlayStack;

namespace Platform {
class CaptureExclusions;
class Displays;
} // namespace Platform

// Overlay windows on the X display Qt itself shows on: panels are Qt top-levels, shields
// InputOnly windows, all override-redirect and kept above every client by the overlay stack.
// Display links tick on precise timers of the scheduler at each monitor's refresh rate.
// Windows must not outlive this object.
class X11OverlayWindows final : public Platform::OverlayWindows {
public:
    // `displayName` is the display Qt uses (empty: $DISPLAY). Sharing type none adds a window to
    // `exclusions`.
    X11OverlayWindows(Scheduler &scheduler, const Platform::Displays &displays, Platform::CaptureExclusions *exclusions,
                      QString displayName = {});
    ~X11OverlayWindows() override;

    // False unless Qt runs on the xcb platform and the display can be opened.
    bool start();
    void stop(); // safe to call twice

    std::unique_ptr<Platform::OverlayWindow> makeWindow(Platform::OverlayWindowKind kind) override;
    std::unique_ptr<Platform::DisplayLink> displayLink(Rect cocoaFrame) override;

    // While Composite is present and a compositing manager owns the selection, as last
    // announced (XFixes selection events); false before start().
    bool isCompositing() const override;
    // No blur is asked of the compositing manager (only some have a protocol for it, and
    // xcompmgr and picom's default setup have none): panels draw their materials nearly opaque.
    bool blursBehind() const override { return false; }
    // Whether display stills show the desktop behind the windows as the screen does (not so on
    // XWayland, or where the compositor draws the desktop itself); false before start().
    bool reproducesBackdrop();
    // Reads the process environment unless set.
    void setEnvironment(std::function<QString(const char *)> environment);

private:
    Scheduler &m_scheduler;
    const Platform::Displays &m_displays;
    Platform::CaptureExclusions *m_exclusions;
    std::unique_ptr<X11OverlayStack> m_stack;
};

} // namespace Vorazar
