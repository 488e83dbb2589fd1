/*
 * Answers which display a point, window or frame belongs to, and where a window may be placed on
 * it. Two coordinate systems meet here: Cocoa, with y growing upwards, and accessibility, with y
 * growing downwards, converted into each other by flipping around the primary display's height.
 * Most queries start from screens(), which leaves the capture display out, and convert frames
 * before comparing them with windows. Nothing is cached, so each call reads the displays as they
 * are then. Index-based lookups require the frames and the snapshots to be in the same order.
 */
#include "Core/Windows/ScreenGeometry.h"

#include "Platform/WindowServer.h"

#include <algorithm>

namespace Vorazar {

ScreenGeometry::ScreenGeometry(const Platform::Displays &displays, Platform::WindowServer *windowServer)
    : m_displays(displays)
    , m_windowServer(windowServer)
{
}

bool ScreenGeometry::isCaptureDisplay(std::uint32_t displayID) const
{
    return m_displays.identity(displayID) == Platform::captureDisplayIdentity;
}

QList<Platform::Screen> ScreenGeometry::screens() const
{
    QList<Platform::Screen> list;
    for (const Platform::Screen &screen : m_displays.screens()) {
        // A screen without a display number cannot be the capture display and stays.
        if (screen.displayID && isCaptureDisplay(*screen.displayID))
            continue;
        list << screen;
    }
    return list;
}

std::optional<Platform::Screen> ScreenGeometry::screen(std::uint32_t displayID) const
{
    // A screen without a display number never matches, since an empty optional is unequal to any
    // number. The capture display is not found here either; captureScreen() is for that.
    for (const Platform::Screen &screen : screens())
        if (screen.displayID == displayID)
            return screen;
    return std::nullopt;
}

QList<ScreenGeometry::Snapshot> ScreenGeometry::snapshots() const
{
    // Read once, so that all snapshots of one list are computed under the same Dock setting.
    const bool dockHides = dockAutomaticallyHides();
    QList<Snapshot> list;
    for (const Platform::Screen &screen : screens())
        list << Snapshot{screen, screen.frame, screen.displayID, placementFrame(screen, dockHides)};
    return list;
}

QList<ScreenGeometry::DisplayFrame> ScreenGeometry::displayFrames() const
{
    const double h = primaryHeight();
    QList<DisplayFrame> list;
    for (const Platform::Screen &screen : screens())
        list << DisplayFrame{screen.displayID, accessibilityRect(screen.frame, h)};
    return list;
}

QList<ScreenGeometry::DisplayFrame> ScreenGeometry::displaysUnder(const QList<Rect> &accessibilityFrames) const
{
    QList<DisplayFrame> list = displayFrames();
    // Keeps a display when at least one frame overlaps it. With no frames given, none_of is true
    // for every display and the result is empty.
    list.removeIf([&](const DisplayFrame &display) {
        return std::none_of(accessibilityFrames.cbegin(), accessibilityFrames.cend(),
                            [&](const Rect &frame) { return !frame.intersection(display.frame).isEmpty(); });
    });
    return list;
}

bool ScreenGeometry::isSameDisplay(const Platform::Screen &a, const Platform::Screen &b)
{
    return a.displayID == b.displayID && a.frame == b.frame;
}

bool ScreenGeometry::losesADisplay(const QList<DisplayFrame> &recorded) const
{
    const QList<DisplayFrame> now = displayFrames();
    // Looks only for recorded entries that have no equal now. A display added since then is not a
    // loss, and an empty record loses nothing.
    return std::any_of(recorded.cbegin(), recorded.cend(),
                       [&](const DisplayFrame &display) { return !now.contains(display); });
}

bool ScreenGeometry::liesOnADisplay(const Rect &accessibilityFrame) const
{
    const double h = primaryHeight();
    // The centre alone decides: a window hanging mostly over an edge still counts while its centre
    // is on a display. The whole screen frame is tested, not just the placement area.
    const Point centre = accessibilityFrame.center();
    const QList<Platform::Screen> list = screens();
    return std::any_of(list.cbegin(), list.cend(), [&](const Platform::Screen &screen) {
        return accessibilityRect(screen.frame, h).contains(centre);
    });
}

std::optional<Rect> ScreenGeometry::movedOntoNearestDisplay(const Rect &accessibilityFrame) const
{
    const double h = primaryHeight();
    const Point centre = accessibilityFrame.center();
    std::optional<Rect> nearest;
    double nearestDistance = 0;
    for (const Platform::Screen &screen : screens()) {
        const Rect area = accessibilityRect(placementFrame(screen), h);
        // Distance from the centre to the area along one axis, zero when the centre lies within
        // its span. For an area from 0 to 1440 and a centre at 1500, the three values are -1500, 0
        // and 60, so dx is 60.
        const double dx = std::max({area.minX() - centre.x, 0.0, centre.x - area.maxX()});
        const double dy = std::max({area.minY() - centre.y, 0.0, centre.y - area.maxY()});
        // The squared distance is enough for comparing, so no root is taken.
        const double distance = dx * dx + dy * dy;
        // The comparison is strict, so of two equally distant displays the one listed first wins.
        if (!nearest || distance < nearestDistance) {
            nearest = area;
            nearestDistance = distance;
        }
    }
    if (!nearest)
        return std::nullopt;
    // The window is fitted into the placement area of the chosen display, which can shrink it as
    // well as move it.
    return fittedInto(accessibilityFrame, *nearest);
}

std::optional<Rect> ScreenGeometry::broughtBackOnto(const Rect &observed, const Rect &start,
                                                    const std::optional<Rect> &target) const
{
    // An empty result here means the window can stay where it is. The last step can also return
    // empty, when there is no display at all, so callers cannot tell the two apart from the
    // result.
    if (liesOnADisplay(observed))
        return std::nullopt;
    // Start and target are returned as they are, without fitting, since their centres already lie
    // on a display. Only the last resort changes the size.
    if (liesOnADisplay(start))
        return start;
    if (target && liesOnADisplay(*target))
        return *target;
    return movedOntoNearestDisplay(observed);
}

Rect ScreenGeometry::fittedInto(const Rect &frame, const Rect &area)
{
    // The size is limited first, which keeps the upper bound of each clamp from falling below its
    // lower bound; std::clamp requires that. In an area from 0 to 1440, a frame at x 1300 with
    // width 400 moves to 1040, and one with width 2000 becomes 1440 wide at x 0.
    const double width = std::min(frame.width(), area.width());
    const double height = std::min(frame.height(), area.height());
    const double x = std::clamp(frame.minX(), area.minX(), area.maxX() - width);
    const double y = std::clamp(frame.minY(), area.minY(), area.maxY() - height);
    return Rect{x, y, width, height};
}

double ScreenGeometry::primaryHeight() const
{
    // The main display is looked up through the filtered list first, and the platform's main
    // screen is the fallback. With neither, the height is 0 and conversions merely negate y.
    if (const auto mainID = m_displays.mainDisplayID())
        if (const auto main = screen(*mainID))
            return main->frame.height();
    if (const auto main = m_displays.mainScreen())
        return main->frame.height();
    return 0;
}

Rect ScreenGeometry::accessibilityRect(const Rect &cocoa, double h)
{
    // The upper edge in Cocoa becomes the origin in accessibility coordinates. With h = 900, a
    // rectangle at y 100 and height 300 has its upper edge at 400 and lands at y 500.
    return {cocoa.minX(), h - cocoa.maxY(), cocoa.width(), cocoa.height()};
}

// The flip is its own inverse: with h = 900, y 500 and height 300 give 900 - 800 = 100 again. Both
// directions must use the same h.
Rect ScreenGeometry::cocoaRect(const Rect &accessibility, double h) { return accessibilityRect(accessibility, h); }

Point ScreenGeometry::accessibilityPoint(Point cocoa, double h) { return {cocoa.x, h - cocoa.y}; }

Point ScreenGeometry::cocoaPoint(Point accessibility, double h) { return accessibilityPoint(accessibility, h); }

bool ScreenGeometry::dockAutomaticallyHides() const { return m_displays.dockAutomaticallyHides(); }

Rect ScreenGeometry::placementFrame(const Platform::Screen &screen, bool dockHides)
{
    const Rect &f = screen.frame;
    const Rect &v = screen.visibleFrame;
    // While the Dock stays on screen, the visible frame already leaves room for it.
    if (!dockHides)
        return v;
    const Platform::EdgeInsets &i = screen.safeAreaInsets;
    const double x = f.minX() + i.left;
    const double y = f.minY() + i.bottom;
    const double right = f.maxX() - i.right;
    // With a hiding Dock the area reaches the screen's edges less the safe-area insets, but never
    // above the visible frame's top. For a 900 high screen at y 0 without insets, whose visible
    // frame runs from 4 to 875, the result runs from 0 to 875.
    const double top = std::min(f.maxY() - i.top, v.maxY());
    // Insets that leave no width or height fall back to the visible frame.
    if (x < right && top > y)
        return {x, y, right - x, top - y};
    return v;
}

Rect ScreenGeometry::placementFrame(const Platform::Screen &screen) const
{
    return placementFrame(screen, dockAutomaticallyHides());
}

std::optional<Platform::Screen> ScreenGeometry::screenContainingAccessibilityPoint(Point point) const
{
    const double h = primaryHeight();
    for (const Snapshot &snapshot : snapshots())
        if (accessibilityRect(snapshot.frame, h).contains(point))
            return snapshot.screen;
    // A point on no display gets the main screen, so a result does not prove that the point lies
    // on that screen.
    return m_displays.mainScreen();
}

std::optional<Platform::Screen> ScreenGeometry::screenContainingCenterOf(const Rect &accessibilityRect) const
{
    return screenContainingAccessibilityPoint(accessibilityRect.center());
}

std::optional<Platform::Screen> ScreenGeometry::screenContainingCocoaPoint(Point point) const
{
    const QList<Snapshot> all = snapshots();
    QList<Rect> frames;
    for (const Snapshot &snapshot : all)
        frames << snapshot.frame;
    if (const auto index = screenIndexContainingCocoaPoint(point, frames))
        return all[*index].screen;
    return m_displays.mainScreen();
}

std::optional<qsizetype> ScreenGeometry::screenIndexContainingCocoaPoint(Point point, const QList<Rect> &frames)
{
    for (qsizetype i = 0; i < frames.size(); ++i)
        if (frames[i].contains(point))
            return i;
    // Second chance for a point exactly on an outer edge, such as x 1440 on a frame from 0 to
    // 1440. It runs after the full first pass, so a frame that contains the point wins over one it
    // only touches.
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const Rect &f = frames[i];
        if (!f.isEmpty() && f.minX() <= point.x && point.x <= f.maxX() && f.minY() <= point.y && point.y <= f.maxY())
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype>
ScreenGeometry::screenIndexForWindowFrame(const Rect &frame, const QList<Rect> &frames, bool screensHaveSeparateSpaces,
                                          const std::function<std::optional<qsizetype>()> &managedDisplayIndex)
{
    QList<qsizetype> candidates;
    for (qsizetype i = 0; i < frames.size(); ++i)
        if (!frame.intersection(frames[i]).isEmpty())
            candidates << i;
    // Only a window across several displays, each with its own Spaces, is ambiguous enough to
    // ask the window server.
    if (screensHaveSeparateSpaces && candidates.size() >= 2 && managedDisplayIndex) {
        // The window server's answer counts only if the window really overlaps that display;
        // otherwise the centre decides below.
        if (const auto managed = managedDisplayIndex(); managed && candidates.contains(*managed))
            return managed;
    }
    // A window from x 1200 to 1800 across displays meeting at 1440 has its centre at 1500 and
    // belongs to the right one. If the centre is on no display the result is empty, even when the
    // window overlaps one.
    const Point center = frame.center();
    for (qsizetype i = 0; i < frames.size(); ++i)
        if (frames[i].contains(center))
            return i;
    return std::nullopt;
}

std::optional<qsizetype> ScreenGeometry::managedDisplayIndex(const WindowNumberSupplier &windowNumber,
                                                             const QList<Snapshot> &displays) const
{
    if (!m_windowServer || !windowNumber)
        return std::nullopt;
    // The supplier is called only once a window server is known to exist; a number of 0 is treated
    // as no window.
    const auto number = windowNumber();
    if (!number || *number == 0)
        return std::nullopt;
    const auto uuid = m_windowServer->managedDisplayForWindow(*number);
    if (!uuid)
        return std::nullopt;
    // Displays are matched by UUID, and the returned index refers to the list passed in, so it
    // must be the one the caller picks from.
    for (qsizetype i = 0; i < displays.size(); ++i) {
        if (!displays[i].displayID)
            continue;
        if (displayUUID(*displays[i].displayID) == uuid)
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> ScreenGeometry::screenIndexForWindow(const WindowNumberSupplier &windowNumber,
                                                              const Rect &frame, const QList<Snapshot> &displays,
                                                              double h) const
{
    QList<Rect> frames;
    for (const Snapshot &snapshot : displays)
        frames << accessibilityRect(snapshot.frame, h);
    // The lookup of the managed display is passed as a callback, so the window number and the
    // server are queried only for an ambiguous window.
    return screenIndexForWindowFrame(frame, frames, m_displays.screensHaveSeparateSpaces(),
                                     [&] { return managedDisplayIndex(windowNumber, displays); });
}

std::optional<Platform::Screen> ScreenGeometry::screenForWindow(const WindowNumberSupplier &windowNumber,
                                                                const Rect &frame) const
{
    // One snapshot list serves both the search and the final access, which keeps the index valid
    // if displays change in between.
    const QList<Snapshot> all = snapshots();
    if (const auto index = screenIndexForWindow(windowNumber, frame, all, primaryHeight()))
        return all[*index].screen;
    return m_displays.mainScreen();
}

QList<Rect> ScreenGeometry::accessibilityFramesOfDisplaysOtherThan(std::uint32_t displayID) const
{
    const double h = primaryHeight();
    QList<Rect> frames;
    for (const Snapshot &snapshot : snapshots())
        if (snapshot.displayID != displayID)
            frames << accessibilityRect(snapshot.frame, h);
    return frames;
}

std::optional<QString> ScreenGeometry::displayUUID(std::uint32_t displayID) const { return m_displays.uuid(displayID); }

std::optional<Platform::Screen> ScreenGeometry::captureScreen(std::uint32_t displayID) const
{
    if (!isCaptureDisplay(displayID))
        return std::nullopt;
    // Reads the unfiltered platform list, because screens() removes the very display wanted here.
    for (const Platform::Screen &screen : m_displays.screens())
        if (screen.displayID == displayID)
            return screen;
    return std::nullopt;
}

std::optional<QSet<std::uint32_t>> ScreenGeometry::onlineDisplayIDs() const
{
    const auto list = m_displays.onlineDisplayList();
    // An unavailable list stays distinct from an empty set, so callers can tell "unknown" from "no
    // display online".
    if (!list)
        return std::nullopt;
    return QSet<std::uint32_t>(list->begin(), list->end());
}

} // namespace Vorazar
