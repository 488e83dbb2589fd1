#pragma once

// Internal to the X11 backend: brings in xcb.

#include "Platform/OverlayWindows.h"
#include "Platform/X11/X11PresentationAck.h"

namespace Vorazar {

class X11OverlayStack;

namespace Platform {
class CaptureExclusions;
}

// An input shield on X11: an InputOnly override-redirect window that swallows the pointer's
// button and motion events over its area (they neither reach a client nor propagate to the
// root) and shows nothing. Ignoring the mouse gives it an empty input shape.
class X11OverlayShieldWindow final : public Platform::OverlayWindow {
public:
    X11OverlayShieldWindow(X11OverlayStack &stack, Platform::CaptureExclusions *exclusions);
    ~X11OverlayShieldWindow() override;

    Platform::OverlayWindowKind kind() const override { return Platform::OverlayWindowKind::shield; }
    std::uint32_t windowNumber() const override { return m_window; }
    void realize() override;

    void setLevel(int level) override;
    void setFrame(Rect cocoaFrame) override;
    void setAlpha(double) override {}
    void setIgnoresMouseEvents(bool ignores) override;
    void setExcludedFromCapture(bool excluded) override;
    void setContent(QWidget *) override {}

    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override { return m_visible; }
    void orderOnceInvisibly() override;

    void markContentChanged(std::uint64_t sequence) override;
    bool hasPresentation(std::uint64_t sequence) const override;

private:
    void applyGeometry();
    void applyInputShape();

    X11OverlayStack &m_stack;
    Platform::CaptureExclusions *m_exclusions;
    mutable X11PresentationAck m_ack;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    Rect m_root{0, 0, 1, 1};
    int m_level = 0;
    bool m_ignoresMouse = false;
    bool m_inputShaped = false;
    bool m_excluded = false;
    bool m_visible = false;
    std::uint64_t m_marked = 0;
};

} // namespace Vorazar
