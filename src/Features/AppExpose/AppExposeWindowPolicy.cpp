/*
 * Works out where the companion panel may stand and which windows it has to list. The placement
 * area is cut from the screen first; the panel frame and the Dock strip test then take that area
 * as input. A window is listed when it is minimized or its application is hidden, and neither its
 * window numbers nor, failing those, its title tie it to a thumbnail on show.
 */
#include "Features/AppExpose/AppExposeWindowPolicy.h"

#include "Core/Windows/WindowDescriptor.h"
#include "Features/DockPreviews/DockPreviewBehavior.h"
#include "Features/DockPreviews/MissionControlSurface.h"

#include <algorithm>

namespace Vorazar::AppExposeWindowPolicy {

namespace {

bool isRepresentedInAppExpose(const WindowDescriptor &window, const QSet<std::uint32_t> &representedIDs)
{
    // A match group, once set, decides alone, and the window's own number is not consulted. With
    // group {4, 5} both thumbnails must be on show; 4 alone leaves the window missing.
    if (const auto &group = window.appExposeMatchGroupWindowIDs) {
        // The empty group needs its own test, because all_of over nothing is true and would count
        // the window as shown.
        if (!window.appExposeMatchGroupCanRepresent || group->isEmpty())
            return false;
        return std::all_of(group->cbegin(), group->cend(),
                           [&representedIDs](std::uint32_t id) { return representedIDs.contains(id); });
    }
    return window.windowID && representedIDs.contains(*window.windowID);
}

// A blank title counts as a possible match, so an untitled window or thumbnail makes the search
// ambiguous instead of being overlooked.
bool appExposeTitleMatchesOrLacks(const QString &title, const QString &wanted)
{
    const auto trimmed = title.trimmed();
    return trimmed.isEmpty() || trimmed.compare(wanted, Qt::CaseInsensitive) == 0;
}

// App Exposé may show a window whose number is unknown to us; it is recognised by its title
// when the title points at one window and one thumbnail of the application and nothing else.
bool hasUniqueRetiledThumbnail(const WindowDescriptor &window, const QList<WindowDescriptor> &windows,
                               const QList<MissionControlWindowEntry> &thumbnails,
                               const QSet<std::uint32_t> &representedIDs)
{
    // The title is a last resort: a window with a number or a non-empty group has already been
    // judged by those.
    if (window.windowID || (window.appExposeMatchGroupWindowIDs && !window.appExposeMatchGroupWindowIDs->isEmpty()))
        return false;
    const auto title = window.title.trimmed();
    if (title.isEmpty())
        return false;

    // The count includes the window itself, which is part of the list, so 1 means that it has no
    // rival.
    qsizetype siblings = 0;
    for (const auto &other : windows)
        if (other.processIdentifier == window.processIdentifier && appExposeTitleMatchesOrLacks(other.title, title))
            ++siblings;
    const MissionControlWindowEntry *candidate = nullptr;
    qsizetype candidates = 0;
    for (const auto &thumbnail : thumbnails) {
        if (thumbnail.processIdentifier != window.processIdentifier || !representedIDs.contains(thumbnail.id)
            || !appExposeTitleMatchesOrLacks(thumbnail.title, title))
            continue;
        candidate = &thumbnail;
        ++candidates;
    }
    if (siblings != 1 || candidates != 1)
        return false;

    // The one candidate may still belong to another window by number or by group; it then proves
    // nothing about this one.
    for (const auto &other : windows) {
        if (other.windowID == candidate->id)
            return false;
        if (other.appExposeMatchGroupWindowIDs && other.appExposeMatchGroupWindowIDs->contains(candidate->id))
            return false;
    }
    // The candidate may have been counted for a blank title or one differing in case; only the
    // exact trimmed title is accepted.
    return candidate->title.trimmed() == title;
}

} // namespace

Rect placementArea(const Rect &screenFrame, const Rect &visibleFrame, DockPosition dockPosition, double maximumIconSize)
{
    const double reach = maximumIconSize + 40;
    const Rect area = screenFrame.intersection(visibleFrame);
    if (area.isNull())
        return {0, 0, 0, 0};
    switch (dockPosition) {
    case DockPosition::bottom: {
        // With the screen's lower edge at 0 and icons of 64 the area starts at 104, or higher if
        // the visible frame does. Capping at the upper edge gives a height of zero, never a
        // negative one.
        const double minY = std::min(std::max(area.minY(), screenFrame.minY() + reach), area.maxY());
        return {area.minX(), minY, area.width(), area.maxY() - minY};
    }
    case DockPosition::left: {
        const double minX = std::min(std::max(area.minX(), screenFrame.minX() + reach), area.maxX());
        return {minX, area.minY(), area.maxX() - minX, area.height()};
    }
    case DockPosition::right: {
        // Here the width is held at zero instead, since the right edge may fall left of the area.
        const double maxX = std::min(screenFrame.maxX() - reach, area.maxX());
        return {area.minX(), area.minY(), std::max(maxX - area.minX(), 0.0), area.height()};
    }
    }
    return {0, 0, 0, 0};
}

Rect panelFrame(int windowCount, const Rect &visibleFrame)
{
    const int count = std::max(windowCount, 1);
    const double width = std::min(DockPreviewBehavior::contentWidth(count), std::max(visibleFrame.width() - 24, 0.0));
    // An area 244 high gives the full 220 with 12 points free above and below; a lower one shrinks
    // the panel.
    const double height = std::min(std::max(visibleFrame.height() - 24, 0.0), 220.0);
    return {visibleFrame.midX() - 0.5 * width, visibleFrame.minY() + 12, width, height};
}

bool isDockInteraction(Point point, const Rect &screenFrame, const Rect &placementArea, DockPosition dockPosition)
{
    if (!screenFrame.contains(point))
        return false;
    switch (dockPosition) {
    case DockPosition::bottom:
        return point.y <= placementArea.minY();
    case DockPosition::left:
        return point.x <= placementArea.minX();
    case DockPosition::right:
        return point.x >= placementArea.maxX();
    }
    return false;
}

QList<WindowDescriptor> missingWindows(const QList<WindowDescriptor> &from, bool applicationIsHidden,
                                       const QSet<std::uint32_t> &representedWindowIDs,
                                       const QList<MissionControlWindowEntry> &representedThumbnails)
{
    QList<WindowDescriptor> missing;
    QSet<QString> kept;
    for (const auto &window : from) {
        // A window on screen in an application that isn't hidden is skipped here, so the
        // thumbnails are searched only for minimized or hidden ones.
        if (!window.element || window.isOnOtherSpace || !(window.isMinimized || applicationIsHidden))
            continue;
        if (isRepresentedInAppExpose(window, representedWindowIDs)
            || hasUniqueRetiledThumbnail(window, from, representedThumbnails, representedWindowIDs))
            continue;
        if (kept.contains(window.id))
            continue;
        kept.insert(window.id);
        missing << window;
    }
    return missing;
}

} // namespace Vorazar::AppExposeWindowPolicy
