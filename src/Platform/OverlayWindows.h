#pragma once

#include "Shared/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

class QRegion;
class QWidget;

namespace Vorazar::Platform {

class DisplayLink;

// A panel's content that knows where it paints opaquely (alpha one half or more, in device pixels
// from its top left), so a window that cannot blend takes its shape without rendering the content
// apart. Implemented by content widgets beside QWidget.
class OverlayContentShape {
public:
    virtual ~OverlayContentShape() = default;
    virtual QRegion opaqueRegion() const = 0;
};

// What a native overlay window is, fixed when it is made: a panel that paints content, or an
// input shield that only catches the pointer and shows nothing.
enum class OverlayWindowKind { panel, shield };

// One native overlay window: above every application window by level, never activating this
// application or taking the keyboard focus, on every desktop and in no window cycle. Frames
// are in the Cocoa space. Main thread only.
class OverlayWindow {
public:
    virtual ~OverlayWindow() = default;

    virtual OverlayWindowKind kind() const = 0;
    // The window-server number; 0 while the native window does not exist yet.
    virtual std::uint32_t windowNumber() const = 0;
    // Creates the native window now rather than when it is first shown.
    virtual void realize() = 0;

    virtual void setLevel(int level) = 0;
    // Moves and resizes without painting anything new.
    virtual void setFrame(Rect cocoaFrame) = 0;
    virtual void setAlpha(double alpha) = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    // Left out of every listing and still (sharing type none).
    virtual void setExcludedFromCapture(bool excluded) = 0;
    // The widget shown over the whole window; the window does not own it. Null: none.
    virtual void setContent(QWidget *content) = 0;

    // Shows it on top of its level, whichever application is active.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    // Shows and hides it once without anything reaching the screen, so the window server
    // builds its surface ahead of need.
    virtual void orderOnceInvisibly() = 0;

    // The owner numbers each change of the content; the window paints it on its next refresh.
    virtual void markContentChanged(std::uint64_t sequence) = 0;
    // Whether the content up to `sequence` is on the screen as far as the window server tells:
    // the window is shown and its last painted frame, covering that change, has reached the
    // server. Never blocks.
    virtual bool hasPresentation(std::uint64_t sequence) const = 0;
    // Whether the newest content is shown by the server's own word (it acknowledged the painted
    // frame, or the screen was read showing it, or a refresh went by after that), so a waiter
    // need not see a later refresh to believe a true hasPresentation.
    virtual bool presentationIsConfirmed() const { return false; }
    // How often, in seconds, a waiter should ask between refreshes: a server whose confirmation
    // comes back as an answer to poll for tells it as soon as it is read, not at a refresh. 0:
    // only at refreshes.
    virtual double presentationPollSeconds() const { return 0; }
    // Whether the screen has caught up with the last paint, so a new frame may be painted. A
    // compositing manager composes each frame of the damage it has taken so far and of window
    // contents it reads later: a paint that lands in between shows only where older damage lies
    // (a moving layer clipped, or at its old and new places at once). True where nothing lags.
    virtual bool isReadyForFrame() const { return true; }
    // What hasPresentation() waits on, in a few words, for logs and failure reports.
    virtual std::string presentationState() const { return {}; }
};

// Makes the overlay windows of one desktop and the display links that pace them.
class OverlayWindows {
public:
    virtual ~OverlayWindows() = default;

    virtual std::unique_ptr<OverlayWindow> makeWindow(OverlayWindowKind kind) = 0;
    // The refresh of the screen showing most of the frame.
    virtual std::unique_ptr<DisplayLink> displayLink(Rect cocoaFrame) = 0;

    // Whether the desktop composes overlay windows over what lies under them, so translucent
    // content blends and alpha changes show smoothly. Asked when needed; the answer follows the
    // desktop's changes.
    virtual bool isCompositing() const { return true; }
    // Whether the desktop blurs what lies under a translucent overlay window, as the materials
    // drawn on panels assume. Where it does not, a material is drawn nearly opaque.
    virtual bool blursBehind() const { return false; }
};

} // namespace Vorazar::Platform
