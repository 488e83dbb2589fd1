/*
 * Turns elapsed seconds into demo animation states and keeps nothing between calls: a four-second
 * eased out-and-back progress, and a six-second Mission Control sequence.
 */
#include "Features/Settings/FeatureDemoTimeline.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

namespace {

// Negative, infinite or NaN times count as the start, so fmod() below stays within its period.
double demoTimelineElapsedOrZero(double elapsed) { return std::isfinite(elapsed) && elapsed >= 0 ? elapsed : 0; }

} // namespace

double FeatureDemoTimeline::progress(double elapsed)
{
    const double t = std::fmod(demoTimelineElapsedOrZero(elapsed), 4.0);
    double c = 0;
    if (t < 0.6)
        c = 0;
    else if (t < 1.4)
        c = (t - 0.6) / 0.8;
    else if (t < 2.6)
        c = 1;
    else if (t < 3.4)
        c = 1 - (t - 2.6) / 0.8;
    // Smoothstep easing, flat at both ends: at t = 0.8, c is 0.25 and the result about 0.16.
    return c * c * (3 - 2 * c);
}

MissionControlDemoFrame::MissionControlDemoFrame(double elapsed)
{
    const double e = demoTimelineElapsedOrZero(elapsed);
    const double s = std::fmod(e, 6.0);
    // Alternate six-second runs close a window or quit the app: at 8 seconds s is 2, so the key is
    // down and the quit caption shows.
    quitsApp = std::fmod(e, 12.0) >= 6;
    pointerProgress = std::clamp((s - 0.4) / 0.9, 0.0, 1.0);
    if (s < 2.3)
        windowOpacity = 1;
    else if (s < 2.7)
        windowOpacity = 1 - (s - 2.3) / 0.4;
    else if (s < 5)
        windowOpacity = 0;
    else
        windowOpacity = std::min(2 * (s - 5), 1.0);
    keyIsPressed = s >= 2 && s < 2.8;
    if (s < 2)
        caption = hoverCaption();
    else if (s < 5)
        caption = quitsApp ? quitCaption() : closeCaption();
    else
        caption = resetCaption();
}

QString MissionControlDemoFrame::hoverCaption()
{
    return QStringLiteral("Hover over Project notes in Mission Control");
}

QString MissionControlDemoFrame::closeCaption()
{
    return QStringLiteral("Close Project notes: Shopping list and the file manager stay open");
}

QString MissionControlDemoFrame::quitCaption()
{
    return QStringLiteral("Quit Notes: both Notes windows close; the file manager stays open");
}

QString MissionControlDemoFrame::resetCaption() { return QStringLiteral("Resetting example windows"); }

} // namespace Vorazar
