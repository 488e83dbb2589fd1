#pragma once

#include "Features/SnapIsland/SnapIslandConfiguration.h"
#include "Features/SnapIsland/SnapIslandPresentation.h"
#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

// Where the island sits on a display and which pointer positions open it or hold Edge Snap back.
// Pure functions on the display's y-up (Cocoa) space.
namespace SnapIslandLayout {

inline constexpr double minimumNotchGap = 40;
inline constexpr double maximumNotchWidthFraction = 0.4;
inline constexpr double floatingTopInset = 6;
inline constexpr double grace = 24;

// Hanging from the notch when the display has one: a top inset above 0, both auxiliary areas
// non-empty, and a gap between them of at least 40 pt and less than 40 % of the screen width.
// The floating presentation otherwise. The visible frame takes no part.
SnapIslandPresentation presentation(const Rect &screenFrame, const Rect &visibleFrame, double safeAreaTop,
                                    std::optional<Rect> auxiliaryTopLeftArea,
                                    std::optional<Rect> auxiliaryTopRightArea);

bool isAllowed(bool onNotchedDisplay, bool onlyNotchedDisplays);

// Attached: top at the screen's top, centred on it. Floating: top 6 pt below the visible frame's
// top, centred on the visible frame.
Rect panelFrame(const Rect &screenFrame, const Rect &visibleFrame, const SnapIslandPresentation &presentation,
                const SnapIslandConfiguration &configuration);

// Within the trigger width around the panel's midX and no lower than the trigger depth below the
// connector band; no upper limit.
bool isInTriggerZone(Point point, const Rect &panelFrame, const SnapIslandPresentation &presentation,
                     const SnapIslandConfiguration &configuration);

// The screen holds the point with all four edges included.
bool screenContains(const Rect &screenFrame, Point point);

bool shouldShow(Point point, const Rect &screenFrame, const Rect &panelFrame,
                const SnapIslandPresentation &presentation, bool onlyNearNotch, bool isVisibleOnScreen,
                const SnapIslandConfiguration &configuration);

bool suppressesEdgeSnap(Point point, const Rect &screenFrame, const Rect &panelFrame,
                        const SnapIslandPresentation &presentation, bool isVisible,
                        const SnapIslandConfiguration &configuration);

bool containsPointer(Point point, const Rect &rect, bool isVisible);

} // namespace SnapIslandLayout

} // namespace Vorazar
