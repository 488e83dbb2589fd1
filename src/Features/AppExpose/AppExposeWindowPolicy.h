#pragma once

#include "Core/Windows/Inventory/AppExposeWindowMatching.h"
#include "Features/DockPreviews/DockPosition.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QSet>

#include <cstdint>

namespace Vorazar {

struct MissionControlWindowEntry;
struct WindowDescriptor;

// The companion panel's place beside the Dock, and the windows App Exposé leaves out. Frames are
// in one screen space, y upward. The match evidence lives with the window inventory.
namespace AppExposeWindowPolicy {

// Below this size the controller hides the panel.
inline constexpr double minimumPlacementWidth = 256;
inline constexpr double minimumPlacementHeight = 244;

// The usable part of the screen that keeps clear of the Dock by its icon size plus 40 points;
// the zero rectangle when the visible frame misses the screen.
Rect placementArea(const Rect &screenFrame, const Rect &visibleFrame, DockPosition dockPosition,
                   double maximumIconSize);
// Centred in the area, 12 points above its lower edge, at most 220 points high.
Rect panelFrame(int windowCount, const Rect &visibleFrame);
// The point lies in the Dock's strip of the screen (the area's edge line included).
bool isDockInteraction(Point point, const Rect &screenFrame, const Rect &placementArea, DockPosition dockPosition);
// The minimized (or hidden) windows App Exposé shows no thumbnail for, in order, each id once.
QList<WindowDescriptor> missingWindows(const QList<WindowDescriptor> &from, bool applicationIsHidden,
                                       const QSet<std::uint32_t> &representedWindowIDs,
                                       const QList<MissionControlWindowEntry> &representedThumbnails);

} // namespace AppExposeWindowPolicy

} // namespace Vorazar
