/*
 * Computes the settings examples' pictures as pure functions of width and progress, with nothing
 * kept between frames. Gesture poses start from a window's resting origin and move it with the
 * progress. The Mission Control metrics derive card size and margin once per width, and the card
 * centres and pointer path build on them.
 */
#include "Features/Settings/FeatureExampleGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Vorazar {

double GestureExampleGeometry::desktopWidth(double areaWidth)
{
    // Written as a negated comparison so that NaN ends here too.
    if (!(areaWidth > 0))
        return 0;
    return std::min(areaWidth, fullWidth);
}

Point GestureExampleGeometry::restingOrigin(int index, double width)
{
    return {12 + (width - 190) * index / 2, 18 + 24.0 * index};
}

GestureExampleWindowPose GestureExampleGeometry::pose(bool isShake, int index, double progress, double width)
{
    const Point rest = restingOrigin(index, width);
    GestureExampleWindowPose pose;
    pose.origin = rest;
    pose.zOrder = index == 0 ? 2 : 1;
    if (isShake) {
        // Three full swings of 10 points; the sine is 0 at progress 0 and 1, so the window starts
        // and ends at rest.
        if (index == 0)
            pose.origin.x = rest.x + 10 * std::sin(6 * std::numbers::pi * progress);
        else
            pose.opacity = 1 - progress;
    } else if (index == 0 || index == 1) {
        pose.scale = 1 - 0.9 * progress;
        pose.opacity = 1 - progress;
        // Scaling is about the centre, so the origin heads for the spot where the full-size window
        // centres on (width / 2, 145 + 66 = 211), the point dockLabelCenter returns.
        pose.origin.x = rest.x + (width / 2 - 88 - rest.x) * progress;
        pose.origin.y = rest.y + (145 - rest.y) * progress;
    }
    return pose;
}

Point GestureExampleGeometry::dockLabelCenter(double width) { return {width / 2, 211}; }

MissionControlSceneMetrics::MissionControlSceneMetrics(double width)
    : width(width)
{
    // The 72 points are two 18-point gaps plus 36 for the margins: a width of 372 gives 100-point
    // cards and a left margin of 18.
    cardWidth = std::max(0.0, std::min((width - 72) / 3, 190.0));
    cardHeight = 280 * cardWidth / 440;
    leftMargin = (width - 3 * cardWidth - 36) / 2;
}

Point MissionControlSceneMetrics::cardCenter(int index) const
{
    return {leftMargin + cardWidth / 2 + (cardWidth + 18) * index, 130 + 14.0 * (index % 2)};
}

Point MissionControlSceneMetrics::pointerCenter(double pointerProgress) const
{
    const double startX = 0.52 * width;
    return {startX + (leftMargin + 0.62 * cardWidth - startX) * pointerProgress, 210 - 80 * pointerProgress};
}

bool MissionControlExampleGeometry::cardIsAffected(int index, bool quitsApp)
{
    return index == 0 || (index == 1 && quitsApp);
}

double MissionControlExampleGeometry::cardOpacity(int index, bool quitsApp, double windowOpacity)
{
    return cardIsAffected(index, quitsApp) ? windowOpacity : 1;
}

double MissionControlExampleGeometry::cardScale(int index, bool quitsApp, double windowOpacity)
{
    return cardIsAffected(index, quitsApp) ? 0.9 + 0.1 * windowOpacity : 1;
}

double SettingsExampleThumbnailGeometry::scale(Size offered)
{
    const double s = std::min(offered.width / documentSize.width, offered.height / documentSize.height);
    // A zero, negative or non-finite ratio becomes 0.
    return std::isfinite(s) && s > 0 ? s : 0;
}

} // namespace Vorazar
