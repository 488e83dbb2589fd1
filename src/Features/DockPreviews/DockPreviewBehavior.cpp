/*
 * Holds the Dock preview's decision and placement rules as plain functions without state: callers
 * pass in frames, process identifiers and ages and get an answer back. The panel's size draws on
 * contentWidth for the card strip and on FinderDiskPolicy for the disk section, so a change to
 * either also moves the panel. The hover, retry, reuse and click rules don't depend on one
 * another.
 */
#include "Features/DockPreviews/DockPreviewBehavior.h"

#include "Features/DockPreviews/FinderDisk.h"

#include <algorithm>
#include <ostream>

namespace Vorazar {

QString toString(DockPreviewHoverDecision decision)
{
    switch (decision) {
    case DockPreviewHoverDecision::keepVisible:
        return QStringLiteral("keepVisible");
    case DockPreviewHoverDecision::keepPending:
        return QStringLiteral("keepPending");
    case DockPreviewHoverDecision::schedule:
        return QStringLiteral("schedule");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new decision is not handled.
    return QStringLiteral("schedule");
}

QString toString(DockPreviewClick click)
{
    return click == DockPreviewClick::primary ? QStringLiteral("primary") : QStringLiteral("secondary");
}

void PrintTo(DockPreviewClick click, std::ostream *os) { *os << toString(click).toStdString(); }

namespace DockPreviewBehavior {

namespace {
double clampedToRange(double value, double lower, double upper)
{
    // A range can be inverted when the screen is smaller than the panel and its margins. The lower
    // bound wins then, where std::clamp would be undefined.
    if (upper < lower)
        return lower;
    return std::min(std::max(value, lower), upper);
}
} // namespace

double contentWidth(int windowCount)
{
    // No windows still reserve one card: 0 or 1 gives 24 + 208 = 232, and 3 give 24 + 624 + 20 =
    // 668.
    const double n = std::max(windowCount, 1);
    return stripHorizontalPadding + cardWidth * n + cardSpacing * (n - 1);
}

Rect panelFrame(const Rect &dockItemFrame, const Rect &screenVisibleFrame, int windowCount, DockPosition dockPosition,
                int diskCount)
{
    const Rect &v = screenVisibleFrame;
    const Rect &d = dockItemFrame;
    const double rMinX = v.minX() + screenMargin;
    const double rMaxX = v.maxX() - screenMargin;
    double areaMinX = rMinX;
    double areaWidth = std::max(rMaxX - rMinX, 0.0);
    // A Dock at the side takes its icon and the gap out of the usable width, so the later clamp
    // can't push the panel over the icon. A bottom Dock leaves the full width.
    switch (dockPosition) {
    case DockPosition::bottom:
        break;
    case DockPosition::left:
        areaMinX = std::max(rMinX, d.maxX() + dockItemGap);
        areaWidth = std::max(rMaxX - areaMinX, 1.0);
        break;
    case DockPosition::right:
        areaWidth = std::max(std::min(d.minX() - dockItemGap, rMaxX) - rMinX, 1.0);
        break;
    }
    const double areaMaxX = areaMinX + areaWidth;
    // The content's width, cut to the area. One window wants 232 points, but 320 once a disk is
    // listed.
    const double width = std::min(std::max(areaWidth, 1.0),
                                  std::max(contentWidth(windowCount), diskCount > 0 ? minimumWidthWithDisks : 0.0));
    const double section = FinderDiskPolicy::sectionHeight(diskCount);
    // Windows and disks stack, while disks alone drop the card area and keep the header: with two
    // disks that is 220 + 151 = 371 or 34 + 151 = 185. With neither, 220 remains.
    double wanted = windowAreaHeight;
    if (windowCount != 0)
        wanted = windowAreaHeight + section;
    else if (diskCount > 0)
        wanted = headerHeight + section;
    const double height = std::min(std::max(v.height() - 2 * screenMargin, 1.0), wanted);

    double x = 0;
    double y = 0;
    switch (dockPosition) {
    case DockPosition::bottom:
        x = d.midX() - width / 2;
        y = std::max(v.minY() + screenMargin, d.maxY() + dockItemGap);
        break;
    case DockPosition::left:
        x = std::max(v.minX() + screenMargin, d.maxX() + dockItemGap);
        y = d.midY() - height / 2;
        break;
    case DockPosition::right:
        x = std::min(d.minX() - width - dockItemGap, v.maxX() - width - screenMargin);
        y = d.midY() - height / 2;
        break;
    }
    // Centring on an icon near an edge can leave the screen: with the visible frame starting at 0,
    // an icon centred at 50 and a width of 668, x is -284 and becomes 8.
    x = clampedToRange(x, areaMinX, areaMaxX - width);
    y = clampedToRange(y, v.minY() + screenMargin, v.maxY() - height - screenMargin);
    return Rect(x, y, width, height).integral();
}

DockPreviewHoverDecision hoverDecision(std::int32_t processIdentifier,
                                       std::optional<std::int32_t> pendingProcessIdentifier,
                                       std::optional<std::int32_t> visibleProcessIdentifier)
{
    // The visible preview is tested first, so it wins when the process is pending too. An empty
    // optional equals no process, so with neither set the result is schedule.
    if (visibleProcessIdentifier == processIdentifier)
        return DockPreviewHoverDecision::keepVisible;
    if (pendingProcessIdentifier == processIdentifier)
        return DockPreviewHoverDecision::keepPending;
    return DockPreviewHoverDecision::schedule;
}

std::optional<double> prefetchDelay(double hoverDelay)
{
    // Negated rather than written as <= 0, so that NaN also gives no prefetch.
    if (!(hoverDelay > 0))
        return std::nullopt;
    // A delay of 0.5 gives 0.2, 0.1 gives the floor of 0.07, and 0.05 stays 0.05 because the floor
    // may not exceed the delay.
    return std::min(std::max(0.07, 0.4 * hoverDelay), hoverDelay);
}

bool containsPreview(Point point, const Rect &panelFrame)
{
    return panelFrame.insetBy(-previewHoverMargin, -previewHoverMargin).contains(point);
}

bool suppressesPreview(bool dockMenuIsOpen, std::optional<double> secondsSinceContextMenuPress)
{
    // Without a recorded press only the open menu counts. A press exactly 0.5 s old no longer
    // blocks.
    return dockMenuIsOpen
        || (secondsSinceContextMenuPress && *secondsSinceContextMenuPress < contextMenuPressSuppression);
}

std::optional<int> nextHitTestRetryAttempt(int attempt)
{
    // Attempt 5 leads to 6, and 6 ends the retries.
    if (attempt + 1 > maximumHitTestRetryAttempts)
        return std::nullopt;
    return attempt + 1;
}

bool canReusePreparedWindows(std::int32_t preparedProcessIdentifier, std::int32_t shownProcessIdentifier, double age)
{
    // A negative age, as after a clock step backwards, is refused; both limits are included.
    return preparedProcessIdentifier == shownProcessIdentifier && age >= 0 && age <= preparedWindowsLifetime;
}

WindowActivationSpace activationSpace(bool isMinimized, DockPreviewClick click, bool swapsMinimizedWindowClicks)
{
    if (!isMinimized)
        return WindowActivationSpace::original;
    // Works as an exclusive or: a primary click without the swap and a secondary click with it go
    // to the current Space, the other two pairs to the original.
    const bool toCurrent = (click == DockPreviewClick::primary) != swapsMinimizedWindowClicks;
    return toCurrent ? WindowActivationSpace::current : WindowActivationSpace::original;
}

bool ownsPointerPress(Platform::PointerEventType type, bool targetsOwnProcess, bool isInteractive, Point point,
                      const Rect &panelFrame)
{
    const bool isPress =
        type == Platform::PointerEventType::leftMouseDown || type == Platform::PointerEventType::rightMouseDown;
    return isPress && targetsOwnProcess && isInteractive && panelFrame.contains(point);
}

} // namespace DockPreviewBehavior

} // namespace Vorazar
