/*
 * Turns a window description and an optional screen into the rectangle for its full-size preview,
 * or into nothing when no preview can be placed. The class gathers live facts from the window
 * server, accessibility and screen geometry, and stops at the first one that is missing. It then
 * hands plain values to the free functions, which hold the decisions and keep no state. Frames
 * from the window list are converted to the Cocoa space just before that last step.
 */
#include "Core/Previews/WindowFullPreviewPlacement.h"

#include "Core/Windows/Inventory/CGWindowListEntry.h"
#include "Core/Windows/ScreenGeometry.h"
#include "Core/Windows/WindowDescriptor.h"
#include "Platform/AXNames.h"
#include "Platform/Accessibility.h"
#include "Platform/WindowServer.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

bool valid(const Rect &rect)
{
    const double minX = std::min(rect.origin.x, rect.origin.x + rect.size.width);
    const double maxX = std::max(rect.origin.x, rect.origin.x + rect.size.width);
    const double minY = std::min(rect.origin.y, rect.origin.y + rect.size.height);
    const double maxY = std::max(rect.origin.y, rect.origin.y + rect.size.height);
    // A NaN width slips through std::min and std::max, which then return the finite origin, but it
    // fails the comparison with zero. Infinite edges are caught by isfinite.
    return std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY)
        && rect.size.width > 0 && rect.size.height > 0;
}

Size fitted(Size size, Size within)
{
    // The 1.0 keeps a small window at its own size instead of enlarging it. Both divisors must be
    // non-zero, which frame() ensures by checking its rectangles first.
    const double factor = std::min({within.width / size.width, 1.0, within.height / size.height});
    return {size.width * factor, size.height * factor};
}

// Origin to the nearest point, halves away from zero; size down to whole points.
Rect rounded(const Rect &rect)
{
    return {std::round(rect.origin.x), std::round(rect.origin.y), std::floor(rect.size.width),
            std::floor(rect.size.height)};
}

Rect centered(Size windowSize, const Rect &bounds)
{
    const double dx = std::min(bounds.size.width * 0.25, 24.0);
    const double dy = std::min(bounds.size.height * 0.25, 24.0);
    // At most a quarter goes from either end, so at least half the length is left: 40 points keep
    // 20, 1440 keep 1392.
    const Rect inset{bounds.origin.x + dx, bounds.origin.y + dy, bounds.size.width - 2 * dx,
                     bounds.size.height - 2 * dy};
    const Size size = fitted(windowSize, inset.size);
    const Point centre = inset.center();
    // With bounds of 1440 by 900 at the origin, a window of 2784 by 1000 is halved to 1392 by 500
    // and lands at (24, 200).
    return rounded({centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height});
}

} // namespace

bool WindowFullPreviewPlacement::canPreview(std::optional<bool> isOrderedIn, bool isMinimized)
{
    return !(isOrderedIn == false && !isMinimized);
}

std::optional<Rect> WindowFullPreviewPlacement::frame(Rect windowFrame, Rect displayFrame, Rect visibleFrame)
{
    if (!valid(windowFrame) || !valid(displayFrame) || !valid(visibleFrame))
        return std::nullopt;
    // Only the centre counts, so a window hanging partly off the display still gets its exact
    // frame, neither moved nor rounded.
    if (displayFrame.contains(windowFrame.center()))
        return windowFrame;
    return centered(windowFrame.size, visibleFrame);
}

WindowFullPreviewDefaultPlacement::WindowFullPreviewDefaultPlacement(Platform::WindowServer &windowServer,
                                                                     Platform::Accessibility &accessibility,
                                                                     const ScreenGeometry &screenGeometry)
    : m_windowServer(windowServer)
    , m_accessibility(accessibility)
    , m_screenGeometry(screenGeometry)
{
}

std::optional<Rect> WindowFullPreviewDefaultPlacement::placement(const WindowDescriptor &window,
                                                                 const std::optional<Platform::Screen> &screen) const
{
    if (!window.windowID)
        return std::nullopt;
    const auto entry = CGWindowListEntry::window(m_windowServer, *window.windowID, window.processIdentifier);
    if (!entry)
        return std::nullopt;
    const auto target = screen ? screen : m_screenGeometry.screenContainingCenterOf(entry->frame);
    if (!target)
        return std::nullopt;
    const auto orderedIn = m_windowServer.isOrderedIn(*window.windowID);
    // The minimized state is read only when the ordering says the window is out.
    if (!WindowFullPreviewPlacement::canPreview(orderedIn, orderedIn == false && isMinimized(window)))
        return std::nullopt;
    return WindowFullPreviewPlacement::frame(m_screenGeometry.cocoaRect(entry->frame), target->frame,
                                             m_screenGeometry.placementFrame(*target));
}

bool WindowFullPreviewDefaultPlacement::isMinimized(const WindowDescriptor &window) const
{
    // Whatever cannot be read counts as not minimized, so a window that is ordered out gets no
    // preview in that case.
    if (!window.element)
        return false;
    const auto read = m_accessibility.copyAttributeValue(*window.element, Platform::AXName::minimized);
    if (read.error != Platform::AXError::success || !read.value)
        return false;
    const bool *minimized = std::get_if<bool>(&*read.value);
    return minimized && *minimized;
}

} // namespace Vorazar
