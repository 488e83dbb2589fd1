#pragma once

#include "Features/EdgeSnap/EdgeSnapConfiguration.h"
#include "Features/EdgeSnap/EdgeSnapPlaygroundGeometry.h"
#include "Features/EdgeSnap/EdgeSnapResolver.h"
#include "Features/EdgeSnap/EdgeSnapTarget.h"
#include "Features/Layouts/WindowAction.h"
#include "Shared/Geometry.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

// Where the practice window rests: floating at a frame, or snapped to a layout with the frame it
// had just before (the size a drag away gives back). Frames are practice-display points, y down.
struct SnapZonePracticeWindow {
    enum class Kind { floating, snapped };
    Kind kind = Kind::floating;
    Rect frame; // the floating frame, or the frame before the snap
    WindowAction action = WindowAction::leftHalf; // meaningful while snapped

    static SnapZonePracticeWindow floating(const Rect &frame)
    {
        return {Kind::floating, frame, WindowAction::leftHalf};
    }
    static SnapZonePracticeWindow snapped(WindowAction action, const Rect &currentFrame)
    {
        return {Kind::snapped, currentFrame, action};
    }
    bool operator==(const SnapZonePracticeWindow &other) const
    {
        return kind == other.kind && frame == other.frame && (kind == Kind::floating || action == other.action);
    }
};

// A practice drag in progress: the display frame it started from and has now, the target under
// the pointer and the pointer in map points.
struct SnapZonePracticeDrag {
    Rect start;
    Rect frame;
    std::optional<EdgeSnapTarget> target;
    Point location;
    bool operator==(const SnapZonePracticeDrag &) const = default;
};

// The settings a practice drag reads, as the store holds them now.
struct SnapZonePracticeSettings {
    EdgeSnapConfiguration configuration;
    double gap = 0;
    bool anywhereWithOption = false;
    bool restoresSizeOnDragAway = true;
};

// The practice window of the zone map and its drags on a simulated 1440 x 900 display. Pure
// state: the map view feeds it pointer and modifier changes and draws what it holds. It never
// consults the desktop's own tiling.
class SnapZonePractice {
public:
    static constexpr Rect defaultFloatingFrame{330, 170, 780, 520};
    // Pointer travel (map points) before a press becomes a drag.
    static constexpr double minimumDragDistance = 2;

    explicit SnapZonePractice(double mapWidth = 400);

    // Scale of the map: its width / 1440, 1 for a width that is not positive.
    void setMapWidth(double mapWidth);
    const EdgeSnapPlaygroundGeometry &geometry() const { return m_geometry; }

    const SnapZonePracticeWindow &window() const { return m_window; }
    void setWindow(const SnapZonePracticeWindow &window) { m_window = window; }
    const std::optional<SnapZonePracticeDrag> &drag() const { return m_drag; }
    std::uint64_t heldModifiers() const { return m_heldModifiers; }

    // Where the window rests between drags; the default floating frame when a snapped layout has no frame.
    Rect restingFrame(const SnapZonePracticeSettings &settings) const;
    // The drag's frame while one runs, else the resting frame.
    Rect shownFrame(const SnapZonePracticeSettings &settings) const;
    // Display reach only while the setting is on and Alt is the only modifier held.
    EdgeSnapReach reach(const SnapZonePracticeSettings &settings) const;
    // The frame a drag grabbed at a map point starts from: a snapped window takes back its size
    // under the pointer when the setting asks for it.
    Rect dragStartFrame(Point grabbedAt, const SnapZonePracticeSettings &settings) const;
    std::optional<EdgeSnapTarget> target(Point mapLocation, const SnapZonePracticeSettings &settings) const;

    // A pointer movement of the drag gesture; true when it began the drag (the map then clears
    // its hover and choice preview).
    bool dragChanged(Point location, Point startLocation, Size translation, const SnapZonePracticeSettings &settings);
    // The end of the gesture: the zone it snapped to (the map selects it), none for a free drop or
    // without a drag.
    std::optional<EdgeSnapZone> dragEnded(Point location, Size translation, const SnapZonePracticeSettings &settings);
    // A drag lost without an end (grab taken away, map hidden): no drop, the window stays where it rested.
    void cancelDrag() { m_drag.reset(); }

    // Held modifiers changed: retargets a running drag; true when its target changed.
    bool setHeldModifiers(std::uint64_t modifiers, const SnapZonePracticeSettings &settings);
    bool retarget(const SnapZonePracticeSettings &settings);

    // "Float window".
    bool canFloat() const;
    void floatWindow();
    // "Try selected zone" with the selected zone's resolution at its middle.
    bool canTry(const std::optional<EdgeSnapResolver::Resolution> &selectedZoneResolution) const;
    void trySelectedZone(const std::optional<EdgeSnapResolver::Resolution> &selectedZoneResolution,
                         const SnapZonePracticeSettings &settings);

    // "Snapped to Left Half" or "Floating".
    QString windowDescription() const;

private:
    EdgeSnapPlaygroundGeometry m_geometry;
    SnapZonePracticeWindow m_window = SnapZonePracticeWindow::floating(defaultFloatingFrame);
    std::optional<SnapZonePracticeDrag> m_drag;
    std::uint64_t m_heldModifiers = 0;
};

} // namespace Vorazar
