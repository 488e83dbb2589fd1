/*
 * Works out which display, island tile or snap zone a dragged point stands for, by feeding the
 * practice displays to the shared snap rules. Points arrive y down and are flipped by the first
 * display's height for those rules; stageRect() flips rectangles back. target() asks
 * islandOpenDisplay() whether an island is open for the point and otherwise turns to edgeTarget().
 * A display is named by its index in the list. The demo points run the other way, from a zone to a
 * point, and the insets at the end rebuild a visible frame from recorded margins.
 */
#include "Features/Onboarding/OnboardingDragTargeting.h"

#include "Core/Windows/ScreenGeometry.h"
#include "Features/EdgeSnap/EdgeSnapResolver.h"
#include "Features/SnapIsland/SnapIslandDisplayLayout.h"
#include "Features/SnapIsland/SnapIslandLayout.h"

#include <algorithm>
#include <ostream>

namespace Vorazar {

Rect OnboardingDisplay::desktop() const
{
    if (visibleFrame)
        return *visibleFrame;
    // A 1000 by 800 frame at the origin with a 24 high menu bar gives y 24 and height 776. A bar
    // taller than the frame leaves height 0, not a negative one.
    return Rect(frame.minX(), frame.minY() + menuBarHeight, frame.width(),
                std::max(frame.height() - menuBarHeight, 0.0));
}

QString toString(const OnboardingDropTarget &target)
{
    if (target.isEdge()) {
        return QStringLiteral("edge(%1, %2, display: %3, reach: %4)")
            .arg(toString(target.zone), rawValue(target.edgeAction))
            .arg(target.display)
            .arg(rawValue(target.reach));
    }
    return QStringLiteral("island(%1, display: %2)")
        .arg(target.islandAction ? rawValue(*target.islandAction) : QStringLiteral("none"))
        .arg(target.display);
}

void PrintTo(const OnboardingDropTarget &target, std::ostream *os) { *os << toString(target).toStdString(); }

OnboardingDragTargeting::OnboardingDragTargeting(QList<OnboardingDisplay> newDisplays,
                                                 EdgeSnapConfiguration newEdgeSnap, SnapIslandConfiguration newIsland,
                                                 bool newEdgeSnapEnabled, bool newSnapIslandEnabled,
                                                 bool newIslandOnlyNearNotch, bool newEdgeSnapAnywhereWithOption)
    : displays(std::move(newDisplays))
    , edgeSnap(std::move(newEdgeSnap))
    , island(std::move(newIsland))
    , edgeSnapEnabled(newEdgeSnapEnabled)
    , snapIslandEnabled(newSnapIslandEnabled)
    , islandOnlyNearNotch(newIslandOnlyNearNotch)
    , edgeSnapAnywhereWithOption(newEdgeSnapAnywhereWithOption)
{
    // The height used for every flip comes from the first entry, so an empty list gets a default
    // one.
    if (displays.isEmpty())
        displays.append(OnboardingDisplay{});
}

OnboardingDisplay OnboardingDragTargeting::primary() const
{
    return displays.isEmpty() ? OnboardingDisplay{} : displays.first(); // empty only if a caller cleared it
}

double OnboardingDragTargeting::primaryHeight() const { return primary().frame.height(); }

OnboardingDisplay OnboardingDragTargeting::displayOrPrimary(qsizetype display) const
{
    if (display >= 0 && display < displays.size())
        return displays[display];
    return primary();
}

std::optional<qsizetype> OnboardingDragTargeting::islandLessonDisplay() const
{
    if (!snapIslandEnabled)
        return std::nullopt;
    for (qsizetype i = 0; i < displays.size(); ++i) {
        // The result counts skipped displays too: if the first refuses the island and the second
        // allows it, this is 1.
        if (displays[i].allowsIsland)
            return i;
    }
    return std::nullopt;
}

Rect OnboardingDragTargeting::stageRect(const Rect &cocoaRect) const
{
    return ScreenGeometry::accessibilityRect(cocoaRect, primaryHeight());
}

Rect OnboardingDragTargeting::islandPanelFrame(qsizetype index) const
{
    const OnboardingDisplay d = displayOrPrimary(index);
    const double height = primaryHeight();
    return SnapIslandLayout::panelFrame(ScreenGeometry::cocoaRect(d.frame, height),
                                        ScreenGeometry::cocoaRect(d.desktop(), height), d.islandPresentation, island);
}

Rect OnboardingDragTargeting::islandTriggerFrame(qsizetype index) const
{
    const OnboardingDisplay d = displayOrPrimary(index);
    const Rect panel = islandPanelFrame(index);
    const double width = island.effectiveTriggerWidth();
    // In y up, maxY is the upper edge. With a panel top of 800, a connector of 10 and a trigger
    // depth of 30, bottom is 760; with the display's top at 800 the trigger is 40 high.
    const double bottom = panel.maxY() - d.islandPresentation.connectorHeight - island.effectiveTriggerDepth();
    const double top = ScreenGeometry::cocoaRect(d.frame, primaryHeight()).maxY();
    return stageRect(Rect(panel.midX() - width / 2, bottom, width, std::max(top - bottom, 0.0)));
}

std::optional<Rect> OnboardingDragTargeting::islandTilesFrame(const QSet<WindowAction> &actions, qsizetype index) const
{
    const OnboardingDisplay d = displayOrPrimary(index);
    const Rect panel = islandPanelFrame(index);
    const QList<QList<WindowAction>> rows = island.actionRows();
    std::optional<Rect> united;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            if (!actions.contains(rows[r][c]))
                continue;
            const Rect cell = SnapIslandLayout::cellFrame(r, c, panel, d.islandPresentation, island);
            // The union is one rectangle, so it also covers whatever lies between matching cells
            // that do not touch. It stays y up until the final flip.
            united = united ? united->united(cell) : cell;
        }
    }
    if (!united)
        return std::nullopt;
    return stageRect(*united);
}

qsizetype OnboardingDragTargeting::display(Point point) const
{
    for (qsizetype i = 0; i < displays.size(); ++i) {
        if (displays[i].frame.contains(point))
            return i;
    }
    if (displays.size() <= 1)
        return 0;
    qsizetype nearest = 0;
    double nearestDistance = 0;
    for (qsizetype i = 0; i < displays.size(); ++i) {
        const Rect &f = displays[i].frame;
        const double dx = std::max({f.minX() - point.x, point.x - f.maxX(), 0.0});
        const double dy = std::max({f.minY() - point.y, point.y - f.maxY(), 0.0});
        // Squared distance is enough for comparing. With frames spanning x 0 to 1000 and 1200 to
        // 2200 and a point at x 1150 level with both, the squares are 22500 and 2500, so the
        // second display wins. At x 1100 both are 10000 and the strict comparison keeps the first.
        const double distance = dx * dx + dy * dy;
        if (i == 0 || distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}

std::optional<qsizetype> OnboardingDragTargeting::islandOpenDisplay(Point point,
                                                                    std::optional<qsizetype> islandVisibleOn) const
{
    const qsizetype i = display(point);
    // display() returns 0 even for an empty list, hence the range test before indexing.
    if (!snapIslandEnabled || i >= displays.size() || !displays[i].allowsIsland)
        return std::nullopt;
    const double height = primaryHeight();
    // islandVisibleOn == i is false for no value and for another display, so only an island
    // already showing on this display is passed on as visible.
    const bool shows = SnapIslandLayout::shouldShow(
        ScreenGeometry::cocoaPoint(point, height), ScreenGeometry::cocoaRect(displays[i].frame, height),
        islandPanelFrame(i), displays[i].islandPresentation, islandOnlyNearNotch, islandVisibleOn == i, island);
    return shows ? std::optional(i) : std::nullopt;
}

std::optional<OnboardingDropTarget> OnboardingDragTargeting::target(Point point,
                                                                    std::optional<qsizetype> islandVisibleOn,
                                                                    const std::optional<OnboardingDropTarget> &previous,
                                                                    EdgeSnapReach reach) const
{
    const double height = primaryHeight();
    const Point cocoaPoint = ScreenGeometry::cocoaPoint(point, height);
    const std::optional<qsizetype> open = islandOpenDisplay(point, islandVisibleOn);
    if (!open)
        return edgeTarget(cocoaPoint, previous, reach);

    const OnboardingDisplay &d = displays[*open];
    const Rect panel = islandPanelFrame(*open);
    const std::optional<WindowAction> action =
        SnapIslandLayout::action(cocoaPoint, panel, d.islandPresentation, island);
    const OnboardingDropTarget onIsland = OnboardingDropTarget::island(action, *open);
    // Over the island and its grace margin Edge Snap is never asked, even at the top edge.
    if (SnapIslandLayout::suppressesEdgeSnap(cocoaPoint, ScreenGeometry::cocoaRect(d.frame, height), panel,
                                             d.islandPresentation, true, island))
        return onIsland;
    if (auto edge = edgeTarget(cocoaPoint, previous, reach))
        return edge;
    // No zone took the point, so the open island keeps it, possibly without an action.
    return onIsland;
}

std::optional<OnboardingDropTarget>
OnboardingDragTargeting::edgeTarget(Point cocoaPoint, const std::optional<OnboardingDropTarget> &previous,
                                    EdgeSnapReach reach) const
{
    if (!edgeSnapEnabled)
        return std::nullopt;
    const double height = primaryHeight();
    QList<EdgeSnapScreen> screens;
    // Built in the order of displays, so that a position in screens is also a display index.
    for (const OnboardingDisplay &d : displays)
        screens.append({ScreenGeometry::cocoaRect(d.frame, height), ScreenGeometry::cocoaRect(d.desktop(), height)});

    std::optional<EdgeSnapTarget> previousTarget;
    // The previous target may be an island one, or may carry an index from a longer list; either
    // way the resolver gets no previous target.
    if (previous && previous->isEdge() && previous->display >= 0 && previous->display < screens.size())
        previousTarget =
            EdgeSnapTarget{previous->zone, previous->edgeAction, screens[previous->display], previous->reach};

    const EdgeSnapReach effectiveReach = edgeSnapAnywhereWithOption ? reach : EdgeSnapReach::edges;
    const auto found = EdgeSnapResolver::target(cocoaPoint, screens, edgeSnap, previousTarget, effectiveReach);
    if (!found)
        return std::nullopt;
    // The resolver returns the screen itself, so its index is found by equality; two displays with
    // equal frames and desktops both resolve to the earlier one.
    const qsizetype index = screens.indexOf(found->screen);
    if (index < 0)
        return std::nullopt;
    return OnboardingDropTarget::edge(found->zone, found->action, index, found->reach);
}

Point OnboardingDragTargeting::demoPoint(EdgeSnapZone zone, const OnboardingDisplay &display)
{
    const Rect &f = display.frame;
    const Rect desktop = display.desktop();
    // The top zones measure from the desktop, which puts their points below the menu bar. For a
    // 1000 by 800 frame at the origin with a 24 high bar, left is (2, 412), top (200, 26),
    // topRight (998, 44) and bottom (500, 798).
    switch (zone) {
    case EdgeSnapZone::left:
        return {f.minX() + 2, desktop.midY()};
    case EdgeSnapZone::right:
        return {f.maxX() - 2, desktop.midY()};
    case EdgeSnapZone::top:
        return {f.minX() + 0.2 * f.width(), desktop.minY() + 2};
    case EdgeSnapZone::bottom:
        return {f.midX(), f.maxY() - 2};
    case EdgeSnapZone::topLeft:
        return {f.minX() + 2, desktop.minY() + 20};
    case EdgeSnapZone::topRight:
        return {f.maxX() - 2, desktop.minY() + 20};
    case EdgeSnapZone::bottomLeft:
        return {f.minX() + 2, f.maxY() - 2};
    case EdgeSnapZone::bottomRight:
        return {f.maxX() - 2, f.maxY() - 2};
    }
    return f.center();
}

Point OnboardingDragTargeting::demoPointReachingFromInside(EdgeSnapZone zone, const OnboardingDisplay &display)
{
    // Fractions of the desktop, not of the frame. On a 1000 by 776 desktop at (0, 24), topRight
    // gives (900, 101.6), since 24 + 0.1 * 776 is 101.6.
    double fx = 0.3;
    double fy = 0.5;
    switch (zone) {
    case EdgeSnapZone::right:
        fx = 0.7;
        break;
    case EdgeSnapZone::topLeft:
        fx = 0.1;
        fy = 0.1;
        break;
    case EdgeSnapZone::topRight:
        fx = 0.9;
        fy = 0.1;
        break;
    case EdgeSnapZone::bottomLeft:
        fx = 0.1;
        fy = 0.9;
        break;
    case EdgeSnapZone::bottomRight:
        fx = 0.9;
        fy = 0.9;
        break;
    case EdgeSnapZone::left:
    case EdgeSnapZone::top:
    case EdgeSnapZone::bottom:
        break;
    }
    const Rect desktop = display.desktop();
    return {desktop.minX() + fx * desktop.width(), desktop.minY() + fy * desktop.height()};
}

// Here y runs up, so the top inset is the gap between the maxY values. A 1000 by 800 frame at the
// origin with a visible area at y 60 and 716 high gives top 24 and bottom 60. A visible area
// reaching past the frame gives 0 on that side.
OnboardingScreenInsets::OnboardingScreenInsets(const Rect &frame, const Rect &visible)
    : top(std::max(frame.maxY() - visible.maxY(), 0.0))
    , left(std::max(visible.minX() - frame.minX(), 0.0))
    , bottom(std::max(visible.minY() - frame.minY(), 0.0))
    , right(std::max(frame.maxX() - visible.maxX(), 0.0))
{
}

Rect OnboardingScreenInsets::visibleFrame(const Rect &frame) const
{
    // Undoes the constructor for the same frame: 800 - 24 - 60 is 716 again. Insets larger than
    // the given frame leave a zero extent.
    return Rect(frame.minX() + left, frame.minY() + bottom, std::max(frame.width() - left - right, 0.0),
                std::max(frame.height() - top - bottom, 0.0));
}

} // namespace Vorazar
