#pragma once

#include "Shared/Geometry.h"

#include <QColor>
#include <QColorSpace>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

class QWidget;

namespace Vorazar {

namespace Platform {
class OverlayWindow;
class OverlayWindows;
enum class OverlayWindowKind;
} // namespace Platform

// Raw values of the panel settings, as the system gives them.
namespace OverlayStyleMask {
inline constexpr std::uint32_t nonactivatingPanel = 128;
}
namespace OverlayBacking {
inline constexpr int buffered = 2;
}
namespace OverlayCollectionBehavior {
inline constexpr std::uint32_t canJoinAllSpaces = 1;
inline constexpr std::uint32_t transient = 8;
inline constexpr std::uint32_t stationary = 16;
inline constexpr std::uint32_t ignoresCycle = 64;
inline constexpr std::uint32_t fullScreenAuxiliary = 256;
// Every overlay: on every desktop, transient, out of the cycle, beside full-screen windows.
inline constexpr std::uint32_t overlay = canJoinAllSpaces | transient | ignoresCycle | fullScreenAuxiliary; // 329
// Stays in place while the window overview shows.
inline constexpr std::uint32_t stationaryOverlay =
    canJoinAllSpaces | stationary | ignoresCycle | fullScreenAuxiliary; // 337
} // namespace OverlayCollectionBehavior
namespace OverlayAnimationBehavior {
inline constexpr int automatic = 0;
inline constexpr int none = 2;
} // namespace OverlayAnimationBehavior

enum class OverlaySharingType {
    none = 0, // left out of every screen capture
    readOnly = 1, // captured like any window
};

// A borderless, non-activating panel over other applications' windows: every setting an
// overlay owner reads or writes, held here and carried to the native window where the desktop
// has a counterpart. Frames are in the Cocoa space. The panel owns its content widget.
// Main thread only.
class OverlayPanel {
public:
    // A panel for the content rectangle; with `defer` false the native window exists at once.
    OverlayPanel(Platform::OverlayWindows &windows, Platform::OverlayWindowKind kind, Rect contentRect,
                 std::uint32_t styleMask, int backing, bool defer);
    virtual ~OverlayPanel();
    OverlayPanel(const OverlayPanel &) = delete;
    OverlayPanel &operator=(const OverlayPanel &) = delete;

    std::uint32_t styleMask() const { return m_styleMask; }
    int backing() const { return m_backing; }
    bool isDeferred() const { return m_deferred; }
    Platform::OverlayWindowKind kind() const;
    // 0 until the native window exists.
    std::uint32_t windowNumber() const;

    virtual bool canBecomeKey() const { return false; }
    virtual bool canBecomeMain() const { return false; }

    Rect frame() const { return m_frame; }
    // Moves the panel; its content is not painted anew for it.
    void setFrame(Rect cocoaFrame, bool display = false);

    int level() const { return m_level; }
    void setLevel(int level);
    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores);
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);
    OverlaySharingType sharingType() const { return m_sharingType; }
    void setSharingType(OverlaySharingType type);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(QColor color) { m_backgroundColor = color; }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool shadow) { m_hasShadow = shadow; }
    bool hidesOnDeactivate() const { return m_hidesOnDeactivate; }
    void setHidesOnDeactivate(bool hides) { m_hidesOnDeactivate = hides; }
    bool isReleasedWhenClosed() const { return m_releasedWhenClosed; }
    void setReleasedWhenClosed(bool released) { m_releasedWhenClosed = released; }
    bool isExcludedFromWindowsMenu() const { return m_excludedFromWindowsMenu; }
    void setExcludedFromWindowsMenu(bool excluded) { m_excludedFromWindowsMenu = excluded; }
    std::uint32_t collectionBehavior() const { return m_collectionBehavior; }
    void setCollectionBehavior(std::uint32_t behavior) { m_collectionBehavior = behavior; }
    int animationBehavior() const { return m_animationBehavior; }
    void setAnimationBehavior(int behavior) { m_animationBehavior = behavior; }
    bool acceptsMouseMovedEvents() const { return m_acceptsMouseMovedEvents; }
    void setAcceptsMouseMovedEvents(bool accepts) { m_acceptsMouseMovedEvents = accepts; }
    std::optional<QColorSpace> colorSpace() const { return m_colorSpace; }
    void setColorSpace(std::optional<QColorSpace> space) { m_colorSpace = std::move(space); }

    // The content widget, shown over the whole panel; the panel owns it and deletes the one it
    // replaces.
    QWidget *contentWidget() const;
    void setContentWidget(QWidget *content);

    // Shows the panel on top of its level, whichever application is active; never activates.
    void orderFrontRegardless();
    void orderOut();
    bool isVisible() const;
    // Shows and hides the panel once with nothing reaching the screen.
    void orderOnceInvisibly();

    // Content hook: the owner calls this after each change of the content and gets the change's
    // number; hasPresentation() is true once the panel is shown and its last painted frame
    // covers the newest change.
    std::uint64_t markContentChanged();
    // The same for a content that draws its changes only in its own frames (a layer tree, at
    // display refreshes): the change is numbered now, but the panel's paints carry its number
    // (and any later one) only from the paint of the content's next frame on, which the owner
    // announces with paintingContentFrame() just ahead of painting it.
    std::uint64_t markContentChangedForNextFrame();
    // The content paints a frame now that holds every change numbered so far; also where no
    // frame will come (the content stops painting frames): its next paint then carries them.
    void paintingContentFrame();
    std::uint64_t contentSequence() const { return m_contentSequence; }
    bool hasPresentation() const;
    // Whether the screen has caught up with the last paint (see Platform::OverlayWindow).
    bool isReadyForFrame() const;
    // Whether hasPresentation() is the server's confirmation that the content was shown.
    bool presentationIsConfirmed() const;
    // How often a presentation waiter asks between refreshes (Platform::OverlayWindow).
    double presentationPollSeconds() const;
    // What hasPresentation() waits on, in a few words (Platform::OverlayWindow).
    std::string presentationState() const;

    Platform::OverlayWindows &overlayWindows() const { return m_windows; }

private:
    Platform::OverlayWindows &m_windows;
    std::unique_ptr<Platform::OverlayWindow> m_native;
    std::uint32_t m_styleMask;
    int m_backing;
    bool m_deferred;
    Rect m_frame;
    int m_level = 0;
    bool m_ignoresMouseEvents = false;
    double m_alpha = 1;
    OverlaySharingType m_sharingType = OverlaySharingType::readOnly;
    QColor m_backgroundColor = Qt::white;
    bool m_opaque = true;
    bool m_hasShadow = false;
    bool m_hidesOnDeactivate = true;
    bool m_releasedWhenClosed = true;
    bool m_excludedFromWindowsMenu = false;
    std::uint32_t m_collectionBehavior = 0;
    int m_animationBehavior = OverlayAnimationBehavior::automatic;
    bool m_acceptsMouseMovedEvents = false;
    std::optional<QColorSpace> m_colorSpace;
    QPointer<QWidget> m_content;
    std::uint64_t m_contentSequence = 0;
    // A change waits for the content's next frame: the window has not been told of it.
    bool m_awaitsContentFrame = false;
};

} // namespace Vorazar
