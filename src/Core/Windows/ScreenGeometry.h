#pragma once

#include "Platform/Displays.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace Vorazar {

namespace Platform {
class WindowServer;
}

// The single source of display geometry: which screens count, the frame layouts fill on a
// screen, the conversion between the two coordinate spaces, and which screen a point or a
// window belongs to.
//
// The Cocoa space has its origin at the bottom left of the primary display, y up; the
// accessibility space (also that of window-server bounds) at its top left, y down. With the
// primary display's height H, a rectangle's y in one space is H minus its maxY in the other,
// and a point's y is H minus its y. x is the same in both.
//
// Nothing is cached: every call reads the display configuration as it is now. The program's
// own virtual capture display is left out of every screen list.
class ScreenGeometry {
public:
    struct Snapshot {
        Platform::Screen screen;
        Rect frame; // Cocoa space, as at the snapshot
        std::optional<std::uint32_t> displayID;
        Rect visibleFrame; // placementFrame(screen), Cocoa space

        bool operator==(const Snapshot &) const = default;
    };
    // A display's number and frame (accessibility space, so that a change of the primary
    // display's height alone moves no other display): what stays when only its work area moves.
    struct DisplayFrame {
        std::optional<std::uint32_t> displayID;
        Rect frame;

        bool operator==(const DisplayFrame &) const = default;
    };

    // The window server answers which display manages a window's Space; without one that
    // question has no answer and the window's centre decides.
    explicit ScreenGeometry(const Platform::Displays &displays, Platform::WindowServer *windowServer = nullptr);

    // Screens in the platform's order, without the capture display.
    QList<Platform::Screen> screens() const;
    static std::optional<std::uint32_t> displayID(const Platform::Screen &screen) { return screen.displayID; }
    std::optional<Platform::Screen> screen(std::uint32_t displayID) const;
    QList<Snapshot> snapshots() const;
    // Every display's number and frame, in the platform's order.
    QList<DisplayFrame> displayFrames() const;
    // The displays a move over these accessibility frames touches: each one a frame overlaps.
    QList<DisplayFrame> displaysUnder(const QList<Rect> &accessibilityFrames) const;
    // Whether two screens are the same display with the same frame, whatever their work areas
    // (a panel made anew moves only the work area).
    static bool isSameDisplay(const Platform::Screen &a, const Platform::Screen &b);
    // Whether a display of those recorded is gone or has another frame now.
    bool losesADisplay(const QList<DisplayFrame> &recorded) const;
    // Whether the centre of an accessibility frame lies on a display (half-open edges).
    bool liesOnADisplay(const Rect &accessibilityFrame) const;
    // An accessibility frame moved, and shrunk where larger, into the placement frame of the
    // display nearest its centre; absent with no display.
    std::optional<Rect> movedOntoNearestDisplay(const Rect &accessibilityFrame) const;
    // Where a move that ended with its window at `observed` brings it back, the one rule of every
    // road: nowhere while it lies on a display; else its start, else its target, where one lies on
    // a display, else moved onto the nearest display (absent with no display).
    std::optional<Rect> broughtBackOnto(const Rect &observed, const Rect &start,
                                        const std::optional<Rect> &target) const;
    // A frame moved, and shrunk where larger, into an area (both in one space).
    static Rect fittedInto(const Rect &frame, const Rect &area);
    // The height of the main display's screen, else of the main screen, else 0.
    double primaryHeight() const;

    // (minX, H - maxY, width, height): one formula serves both directions.
    static Rect accessibilityRect(const Rect &cocoa, double primaryHeight);
    static Rect cocoaRect(const Rect &accessibility, double primaryHeight);
    // (x, H - y).
    static Point accessibilityPoint(Point cocoa, double primaryHeight);
    static Point cocoaPoint(Point accessibility, double primaryHeight);
    Rect accessibilityRect(const Rect &cocoa) const { return accessibilityRect(cocoa, primaryHeight()); }
    Rect cocoaRect(const Rect &accessibility) const { return cocoaRect(accessibility, primaryHeight()); }
    Point accessibilityPoint(Point cocoa) const { return accessibilityPoint(cocoa, primaryHeight()); }
    Point cocoaPoint(Point accessibility) const { return cocoaPoint(accessibility, primaryHeight()); }

    // The Cocoa frame layouts fill: the visible frame; with an auto-hiding Dock, the screen
    // to its edges less the safe-area insets, its top still at the menu bar.
    static Rect placementFrame(const Platform::Screen &screen, bool dockAutomaticallyHides);
    Rect placementFrame(const Platform::Screen &screen) const;
    bool dockAutomaticallyHides() const;

    // The first screen whose accessibility frame holds the point (half-open), else the main
    // screen.
    std::optional<Platform::Screen> screenContainingAccessibilityPoint(Point point) const;
    std::optional<Platform::Screen> screenContainingCenterOf(const Rect &accessibilityRect) const;
    std::optional<Platform::Screen> screenContainingCocoaPoint(Point point) const;
    // Half-open edges first (a point on a shared edge belongs to the right or upper
    // neighbour), then closed edges of non-empty frames (the outer maximum edge of the
    // desktop still belongs to a screen).
    static std::optional<qsizetype> screenIndexContainingCocoaPoint(Point point, const QList<Rect> &frames);

    using WindowNumberSupplier = std::function<std::optional<std::uint32_t>()>;
    // The screen of a window with an accessibility frame: the display the window server
    // manages it on when it overlaps several displays with separate Spaces, else the display
    // holding its centre, else the main screen. The window number is asked only when needed.
    std::optional<Platform::Screen> screenForWindow(const WindowNumberSupplier &windowNumber, const Rect &frame) const;
    std::optional<qsizetype> screenIndexForWindow(const WindowNumberSupplier &windowNumber, const Rect &frame,
                                                  const QList<Snapshot> &displays, double primaryHeight) const;
    static std::optional<qsizetype>
    screenIndexForWindowFrame(const Rect &frame, const QList<Rect> &frames, bool screensHaveSeparateSpaces,
                              const std::function<std::optional<qsizetype>()> &managedDisplayIndex);

    // Accessibility frames of every snapshot but the given display's (screens without a
    // display id included).
    QList<Rect> accessibilityFramesOfDisplaysOtherThan(std::uint32_t displayID) const;
    std::optional<QString> displayUUID(std::uint32_t displayID) const;
    bool isCaptureDisplay(std::uint32_t displayID) const;
    // The capture display's screen, from the complete screen list.
    std::optional<Platform::Screen> captureScreen(std::uint32_t displayID) const;
    // Every online display; empty when none is online, absent when the list is unreadable.
    std::optional<QSet<std::uint32_t>> onlineDisplayIDs() const;

private:
    std::optional<qsizetype> managedDisplayIndex(const WindowNumberSupplier &windowNumber,
                                                 const QList<Snapshot> &displays) const;

    const Platform::Displays &m_displays;
    Platform::WindowServer *m_windowServer = nullptr;
};

} // namespace Vorazar
