#pragma once

#include "Shared/Geometry.h"

namespace Vorazar {

// Where the "How it works" examples draw their sample windows, in points; the views only paint.

// One sample window of the gesture example at one progress: scaled about its centre, faded,
// with its top-left corner at `origin`, stacked by `zOrder` (higher in front).
struct GestureExampleWindowPose {
    double scale = 1;
    double opacity = 1;
    Point origin;
    int zOrder = 1;

    bool operator==(const GestureExampleWindowPose &) const = default;
};

namespace GestureExampleGeometry {
inline constexpr double fullWidth = 376;
inline constexpr double height = 235;
inline constexpr Size windowSize{176, 132};

// The desktop's width for an example area this wide: at most 376, never below 0.
double desktopWidth(double areaWidth);
// Window `index` (0, 1, 2) at rest on a desktop `width` wide.
Point restingOrigin(int index, double width);
// Shake: window 0 wobbles, 1 and 2 fade. Panel flick: 0 and 1 shrink into the panel button, 2 stays.
GestureExampleWindowPose pose(bool isShake, int index, double progress, double width);
// Centre of the Notes panel button the flicked windows shrink into.
Point dockLabelCenter(double width);
} // namespace GestureExampleGeometry

// The Mission Control scene's three cards for a picture `width` wide.
struct MissionControlSceneMetrics {
    double cardWidth = 0; // at most 190 and, for pictures narrower than 72 points, 0
    double cardHeight = 0;
    double leftMargin = 0;

    explicit MissionControlSceneMetrics(double width);
    bool operator==(const MissionControlSceneMetrics &) const = default;

    // Centre of card `index` (the middle one sits 14 points lower).
    Point cardCenter(int index) const;
    // The pointer for a travel of 0...1 from below the cards onto card 0.
    Point pointerCenter(double pointerProgress) const;

    double width = 0;
};

namespace MissionControlExampleGeometry {
inline constexpr double height = 300;
inline constexpr double keyAreaTop = 232;
// Card 0 always; card 1 too when the scenario quits the app.
bool cardIsAffected(int index, bool quitsApp);
double cardOpacity(int index, bool quitsApp, double windowOpacity);
double cardScale(int index, bool quitsApp, double windowOpacity);
} // namespace MissionControlExampleGeometry

// A sample document (440 x 280) shrunk to fit a thumbnail, uniformly, anchored top-left.
namespace SettingsExampleThumbnailGeometry {
inline constexpr Size documentSize{440, 280};
double scale(Size offered);
} // namespace SettingsExampleThumbnailGeometry

} // namespace Vorazar
