#pragma once

#include "Features/EdgeSnap/EdgeSnapConfiguration.h"
#include "Features/EdgeSnap/EdgeSnapTarget.h"
#include "Features/EdgeSnap/EdgeSnapZone.h"
#include "Features/Layouts/WindowAction.h"
#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Features/SnapIsland/SnapIslandPresentation.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QSet>

#include <cstdint>
#include <iosfwd>
#include <optional>

// What the real Edge Snap and Snap Island would do with a sample window dragged on the practice
// desktop. Stage coordinates: origin at the top left of the main practice display, y down. The
// shared snap rules work y up; the main display's frame height flips between the two.
namespace Vorazar {

// One practice display.
struct OnboardingDisplay {
    Rect frame;
    double menuBarHeight = 0;
    SnapIslandPresentation islandPresentation;
    bool allowsIsland = true;
    std::optional<Rect> visibleFrame;
    std::optional<std::uint32_t> displayID;

    // The visible frame, else the frame below the menu bar.
    Rect desktop() const;

    bool operator==(const OnboardingDisplay &) const = default;
};

// Where a released window would land: an Edge Snap zone, or the open island of a display with the
// tile under the pointer (none between or beside the tiles).
struct OnboardingDropTarget {
    enum class Kind {
        edge,
        island,
    };

    Kind kind = Kind::island;
    EdgeSnapZone zone = EdgeSnapZone::left; // edge only
    std::optional<WindowAction> islandAction;
    WindowAction edgeAction = WindowAction::leftHalf; // edge only
    qsizetype display = 0;
    EdgeSnapReach reach = EdgeSnapReach::edges; // edge only

    static OnboardingDropTarget edge(EdgeSnapZone zone, WindowAction action, qsizetype display, EdgeSnapReach reach)
    {
        return {Kind::edge, zone, std::nullopt, action, display, reach};
    }
    static OnboardingDropTarget island(std::optional<WindowAction> action, qsizetype display)
    {
        return {Kind::island, EdgeSnapZone::left, action, WindowAction::leftHalf, display, EdgeSnapReach::edges};
    }

    bool isEdge() const { return kind == Kind::edge; }
    bool isIsland() const { return kind == Kind::island; }
    std::optional<WindowAction> action() const { return isEdge() ? std::optional(edgeAction) : islandAction; }

    bool operator==(const OnboardingDropTarget &) const = default;
};

QString toString(const OnboardingDropTarget &target);
void PrintTo(const OnboardingDropTarget &target, std::ostream *os);

struct OnboardingDragTargeting {
    QList<OnboardingDisplay> displays; // the first is the main display; never empty
    EdgeSnapConfiguration edgeSnap;
    SnapIslandConfiguration island;
    bool edgeSnapEnabled = true;
    bool snapIslandEnabled = true;
    bool islandOnlyNearNotch = true;
    bool edgeSnapAnywhereWithOption = true;

    // One display with an empty frame and every switch off.
    OnboardingDragTargeting()
        : OnboardingDragTargeting({}, {}, {}, false, false, false, false)
    {
    }
    // An empty display list becomes one display with an empty frame.
    OnboardingDragTargeting(QList<OnboardingDisplay> displays, EdgeSnapConfiguration edgeSnap,
                            SnapIslandConfiguration island, bool edgeSnapEnabled, bool snapIslandEnabled,
                            bool islandOnlyNearNotch, bool edgeSnapAnywhereWithOption);

    bool operator==(const OnboardingDragTargeting &) const = default;

    OnboardingDisplay primary() const;
    // The first display that allows the island while Snap Island is on.
    std::optional<qsizetype> islandLessonDisplay() const;

    // A y-up rectangle in stage coordinates.
    Rect stageRect(const Rect &cocoaRect) const;
    // An index outside the list stands for the main display in the frame operations.
    Rect islandPanelFrame(qsizetype display) const; // y up
    Rect islandFrame(qsizetype display) const { return stageRect(islandPanelFrame(display)); }
    Rect islandTriggerFrame(qsizetype display) const;
    std::optional<Rect> islandTilesFrame(const QSet<WindowAction> &actions, qsizetype display) const;

    // The display holding the point, else the nearest one (the first on ties).
    qsizetype display(Point point) const;
    std::optional<qsizetype> islandOpenDisplay(Point point, std::optional<qsizetype> islandVisibleOn) const;
    std::optional<OnboardingDropTarget> target(Point point, std::optional<qsizetype> islandVisibleOn,
                                               const std::optional<OnboardingDropTarget> &previous,
                                               EdgeSnapReach reach) const;

    // Where a demonstration releases a window for a zone: just inside the display's edge.
    static Point demoPoint(EdgeSnapZone zone, const OnboardingDisplay &display);
    // A point inside the desktop from which the whole-display reach picks the zone.
    static Point demoPointReachingFromInside(EdgeSnapZone zone, const OnboardingDisplay &display);

private:
    double primaryHeight() const;
    OnboardingDisplay displayOrPrimary(qsizetype display) const;
    std::optional<OnboardingDropTarget>
    edgeTarget(Point cocoaPoint, const std::optional<OnboardingDropTarget> &previous, EdgeSnapReach reach) const;
};

// The Dock and menu-bar insets of a screen, y up, recorded before the practice desktop hides them.
struct OnboardingScreenInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    OnboardingScreenInsets() = default;
    OnboardingScreenInsets(const Rect &frame, const Rect &visibleFrame);

    Rect visibleFrame(const Rect &frame) const;

    bool operator==(const OnboardingScreenInsets &) const = default;
};

} // namespace Vorazar
