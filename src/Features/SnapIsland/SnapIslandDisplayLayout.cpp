/*
 * Works out where the island sits on a display and how it reacts to the pointer. presentation()
 * chooses between notch and floating, panelFrame() turns that choice into a rectangle, and both
 * results feed the pointer tests. Nothing is stored, so a caller has to pass the same presentation
 * and configuration throughout for the frame and the trigger zone to match. With y pointing up,
 * maxY is the top edge.
 */
#include "Features/SnapIsland/SnapIslandDisplayLayout.h"

#include "Features/SnapIsland/SnapIslandLayout.h"

#include <cmath>

namespace Vorazar::SnapIslandLayout {

namespace {

Rect grown(const Rect &rect, double by)
{
    return {rect.minX() - by, rect.minY() - by, rect.width() + 2 * by, rect.height() + 2 * by};
}

} // namespace

SnapIslandPresentation presentation(const Rect &screenFrame, const Rect & /*visibleFrame*/, double safeAreaTop,
                                    std::optional<Rect> auxiliaryTopLeftArea, std::optional<Rect> auxiliaryTopRightArea)
{
    const Rect left = auxiliaryTopLeftArea.value_or(Rect());
    const Rect right = auxiliaryTopRightArea.value_or(Rect());
    if (!(safeAreaTop > 0) || left.isEmpty() || right.isEmpty())
        return SnapIslandPresentation::floating();
    const double gap = right.minX() - left.maxX();
    // Written as negated comparisons so that a NaN gap also ends up floating. On a screen 1500
    // wide, areas ending at 650 and starting at 850 leave a gap of 200, within 40 to 600.
    if (!(gap >= minimumNotchGap) || !(gap < maximumNotchWidthFraction * screenFrame.width()))
        return SnapIslandPresentation::floating();
    return {gap, safeAreaTop, true};
}

bool isAllowed(bool onNotchedDisplay, bool onlyNotchedDisplays) { return onNotchedDisplay || !onlyNotchedDisplays; }

Rect panelFrame(const Rect &screenFrame, const Rect &visibleFrame, const SnapIslandPresentation &presentation,
                const SnapIslandConfiguration &configuration)
{
    const Size size = preferredSize(presentation, configuration);
    const bool attached = presentation.attachesToNotch;
    const double centre = attached ? screenFrame.midX() : visibleFrame.midX();
    const double top = attached ? screenFrame.maxY() : visibleFrame.maxY() - floatingTopInset;
    // The origin is the lower edge, hence top minus height: a visible top of 875 and a height of
    // 100 give 869 and y = 769.
    return {centre - size.width / 2, top - size.height, size.width, size.height};
}

bool isInTriggerZone(Point point, const Rect &panelFrame, const SnapIslandPresentation &presentation,
                     const SnapIslandConfiguration &configuration)
{
    // With a panel top of 900, a connector of 32 and the default 200 × 96 trigger, x may be up to
    // 100 from the centre and y must be at least 772.
    return std::abs(point.x - panelFrame.midX()) <= configuration.effectiveTriggerWidth() / 2
        && point.y >= panelFrame.maxY() - presentation.connectorHeight - configuration.effectiveTriggerDepth();
}

bool screenContains(const Rect &screenFrame, Point point)
{
    return point.x >= screenFrame.minX() && point.x <= screenFrame.maxX() && point.y >= screenFrame.minY()
        && point.y <= screenFrame.maxY();
}

bool shouldShow(Point point, const Rect &screenFrame, const Rect &panelFrame,
                const SnapIslandPresentation &presentation, bool onlyNearNotch, bool isVisibleOnScreen,
                const SnapIslandConfiguration &configuration)
{
    if (!screenContains(screenFrame, point))
        return false;
    if (!onlyNearNotch || isInTriggerZone(point, panelFrame, presentation, configuration))
        return true;
    // The margin counts only while the island shows: it keeps an open island open but does not
    // open one.
    return isVisibleOnScreen && grown(panelFrame, grace).contains(point);
}

bool suppressesEdgeSnap(Point point, const Rect &screenFrame, const Rect &panelFrame,
                        const SnapIslandPresentation &presentation, bool isVisible,
                        const SnapIslandConfiguration &configuration)
{
    if (!isVisible || !screenContains(screenFrame, point))
        return false;
    // An island opened away from the notch still leaves Edge Snap free outside the trigger zone
    // and the margin.
    return isInTriggerZone(point, panelFrame, presentation, configuration) || grown(panelFrame, grace).contains(point);
}

bool containsPointer(Point point, const Rect &rect, bool isVisible) { return isVisible && rect.contains(point); }

} // namespace Vorazar::SnapIslandLayout
