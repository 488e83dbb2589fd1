#pragma once

// Internal to the X11 backend: brings in xcb and Qt Widgets.

#include "Platform/OverlayWindows.h"
#include "Platform/X11/X11FramePacing.h"
#include "Platform/X11/X11PresentationAck.h"
#include "Platform/X11/X11RootReadBack.h"

#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Vorazar {

class X11OverlayStack;

namespace Platform {
class CaptureExclusions;
}

// An overlay panel on X11: a frameless Qt tool top-level that stays on top, takes no focus,
// bypasses the window manager, shows without activating and has a translucent (ARGB)
// background. Once mapped it stays mapped until it is destroyed: ordered out, its bounding
// shape is empty, so a compositing manager runs no map or unmap effect on it, and it waits
// beyond the root's top left corner, where screenshot tools that read each window of another
// visual themselves (xwd, ImageMagick's import) meet it nowhere; it asks compositing managers
// for no shadow. Ignoring the mouse gives it an empty input shape. Without a compositing manager
// translucency cannot blend, so its bounding shape follows the painted content's alpha (binary)
// and an alpha below one half hides it; with one, the alpha is its window opacity. The shape is
// the region the content declares (Platform::OverlayContentShape), or all of a content that fills
// an opaque background, set with each change ahead of the paint that shows it; any other content
// is rendered apart as it is shown, and its shape then follows the alpha of each paint flushed.
//
// Its content counts as presented once it is shown, its last flushed paint covers the newest
// change and a round trip sent after that flush has come back. A compositing manager puts the
// window on screen only at its own next repaint: with one, a few root pixels inside the content's
// opaque area are read back, and the content counts once the root shows them as the window paints
// them. Where none of them tells the new paint from what the screen showed before, a waiter has a
// tell pixel drawn over one opaque pixel of the paint and read back (X11RootReadBack, taken back
// ahead of the next paint): the content counts once the root shows it (and the window's own pixel
// back), or from one refresh period after the round trip came back. A compositing manager may fade a
// window in when it maps (picom does): until a one-pixel probe (one pixel in from its top left, a
// few steps from the screen's colour there) shows that the screen has the newly mapped window as
// painted, the probe is all the window shows and nothing counts as presented.
class X11OverlayPanelWindow final : public Platform::OverlayWindow {
public:
    // `refreshPeriod` gives the refresh period, in seconds, of the screen under a Cocoa frame.
    X11OverlayPanelWindow(X11OverlayStack &stack, Platform::CaptureExclusions *exclusions,
                          std::function<double(Rect)> refreshPeriod);
    ~X11OverlayPanelWindow() override;

    Platform::OverlayWindowKind kind() const override { return Platform::OverlayWindowKind::panel; }
    std::uint32_t windowNumber() const override;
    void realize() override;

    void setLevel(int level) override;
    void setFrame(Rect cocoaFrame) override;
    void setAlpha(double alpha) override;
    void setIgnoresMouseEvents(bool ignores) override;
    void setExcludedFromCapture(bool excluded) override;
    void setContent(QWidget *content) override;

    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override { return m_visible; }
    void orderOnceInvisibly() override;

    void markContentChanged(std::uint64_t sequence) override;
    bool hasPresentation(std::uint64_t sequence) const override;
    // Composited, a presentation is the root's read-back showing the paint (or its tell pixel),
    // or a refresh period after the acknowledgement where nothing tells: a waiter needs no later
    // refresh.
    // Without a compositing manager the server's acknowledgement of Qt's paint has been seen
    // ahead of the pixels on the root, so there the barrier keeps its refresh.
    bool presentationIsConfirmed() const override;
    // Composited, the read-back's answers are polled every few milliseconds while a waiter
    // waits: the compositing manager draws when it is damaged, not at our refreshes.
    double presentationPollSeconds() const override;
    // Composited: ready for a new frame once the server has taken the last flushed paint
    // (X11FramePacing).
    bool isReadyForFrame() const override;
    std::string presentationState() const override;

    class Widget;
    class ExposeFilter;

private:
    xcb_window_t window() const;
    void painted();
    void flushed();
    // Handles the exposure of the whole window now (paints what changed, flushes all of it):
    // exposures the server made ahead of it need nothing more.
    void repaintingInFull();
    // An exposure of this window that the server made ahead of the last paint of all of it.
    bool isRepaintedExposure(const void *event) const;
    // Maps the window unless it is mapped: it then stays so, shown and hidden by its shape.
    void mapOnce();
    // Mapped, hidden and open: it waits outside the root.
    bool isParked() const;
    // Puts the window at its frame, or where it waits while parked, in device (root) pixels
    // whatever Qt's scale.
    void place();
    // Qt's device pixels per logical pixel for the window.
    double ratio() const;
    QSize deviceSize() const;
    static constexpr int parkingMargin = 64;
    void markExempt();
    void applyInputShape();
    void applyBoundingShape();
    void applyBackground();
    // The content's opaque region: as declared, else from the pixels of the paint just flushed
    // (`painted`), else rendered apart.
    void updateContentMask(bool painted = false);
    // Where the backing store's last paint is opaque; none where it cannot tell (no alpha).
    std::optional<QRegion> paintedMask() const;
    // The content's opaque region without rendering it; none when the content cannot tell.
    std::optional<QRegion> declaredContentMask() const;
    void compositingChanged(bool compositing);
    // Composited: reads back the points of the paint about to be acknowledged, and its tell
    // pixel's place.
    void sampleReadBack();
    // Composited, just mapped: the window shows its open probe until the compositor shows it.
    void startOpening();
    void pollOpening();
    // Composited, after a flush: advances the read-back until it tells whether the screen shows it.
    void pollReadBack();
    void finishOpening();
    // Composited and mapped: lowers the window under everything, ahead of a shape that shows it.
    void lowerForReshape();
    // Composited, mapped invisibly and open: shows the window whole, clear, for one paint of all
    // of it and hides it again, so the server's first writes into the window's pixmap and its
    // first read of the paint's shared memory come here and not at the first order front.
    void warmInvisibly();

    X11OverlayStack &m_stack;
    Platform::CaptureExclusions *m_exclusions;
    std::function<double(Rect)> m_refreshPeriod;
    std::unique_ptr<Widget> m_widget;
    // One round trip behind each flush: it acknowledges the paint and, composited, paces the
    // next frame.
    mutable X11PresentationAck m_ack;
    mutable X11FramePacing m_pacing;
    // The ack's round trip sent behind the last composited flush.
    std::uint64_t m_flushRoundTrip = 0;
    mutable X11RootReadBack m_readBack;
    X11OpenProbe m_openProbe;
    QTimer m_openPoll;
    QTimer m_readBackPoll;
    // When the open probe went up (monotonic nanoseconds); none once the window counts as open.
    std::optional<std::int64_t> m_openingSince;
    // When the probe's pixel on the root last changed while opening.
    std::optional<std::int64_t> m_openingChangedAt;
    Point m_probeAt; // the open probe's place in the window
    bool m_shownWhole = false; // composited, its last bounding shape showed all of it
    // When the last paint was flushed under a compositing manager (monotonic nanoseconds).
    std::optional<std::int64_t> m_flushedAt;
    // The opaque area of the paint last sampled: a new paint is read back where it adds to it.
    QRegion m_sampledMask;
    // Counts the flushes read back; the read-back's answers are those of the last.
    std::uint64_t m_sampledFlush = 0;
    // When the acknowledgement of the current paint was first seen (monotonic nanoseconds).
    mutable std::optional<std::int64_t> m_acknowledgedAt;
    Rect m_frame;
    double m_period = 0;
    int m_observer = 0;
    int m_level = 0;
    double m_alpha = 1;
    bool m_ignoresMouse = false;
    bool m_excluded = false;
    bool m_visible = false;
    bool m_flushQueued = false;
    // The content is being rendered apart from the window (for its shape), not painted on it.
    bool m_renderingApart = false;
    // Whether the window has an alpha channel (a 32-bit visual).
    bool m_hasAlpha = false;
    std::uint64_t m_marked = 0;
    std::uint64_t m_painted = 0;
    QRegion m_contentMask;
    // The whole window is to be repainted at the next paint; the sequence of a request sent just
    // ahead of the last such paint (exposures older than it need no paint of their own).
    bool m_fullRepaintPending = false;
    std::optional<std::uint32_t> m_repaintedFrom;
    std::unique_ptr<ExposeFilter> m_exposeFilter;
};

} // namespace Vorazar
