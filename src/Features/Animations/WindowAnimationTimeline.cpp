/*
 * Turns elapsed time into the frames to write during a window animation, and sets how often to
 * sample. Samples are rounded to whole points, so neighbouring ones can come out equal and an
 * exact comparison is enough to skip a write. The last frame is the target itself, unrounded.
 */
#include "Features/Animations/WindowAnimationTimeline.h"

#include "Features/Animations/WindowFrameInterpolation.h"

#include <algorithm>
#include <cmath>

namespace Vorazar::WindowAnimationTimeline {

namespace {
constexpr double fallbackFramesPerSecond = 30;
}

double effectiveFramesPerSecond(double requested, std::optional<int> displayMaximum)
{
    // NaN, infinite, zero or negative requests become 30, which the display maximum can still
    // lower; 120 requested on a 60 Hz display gives 60.
    const double base = std::isfinite(requested) && requested > 0 ? requested : fallbackFramesPerSecond;
    if (displayMaximum && *displayMaximum > 0)
        return std::min(double(*displayMaximum), base);
    return base;
}

double sampleInterval(double framesPerSecond, std::optional<int> displayMaximum)
{
    return 1 / effectiveFramesPerSecond(framesPerSecond, displayMaximum);
}

double progress(double elapsed, double duration)
{
    // Written as a negation so that a NaN duration also ends the animation at once; the test on q
    // likewise turns NaN into 0. Values above 1 are left for the caller to handle.
    if (!(duration > 0))
        return 1;
    const double q = elapsed / duration;
    if (!(q >= 0))
        return 0;
    return q;
}

Rect frame(const Rect &from, const Rect &to, double elapsed, double duration)
{
    const double p = progress(elapsed, duration);
    if (p >= 1)
        return to;
    Rect sample = quantized(WindowFrameInterpolation::frame(from, to, p));
    // A pure move writes positions only; the size stays exactly the target's.
    if (from.size.width == to.size.width && from.size.height == to.size.height)
        sample.size = to.size;
    return sample;
}

double rounded(double value) { return std::round(value); }

Rect quantized(const Rect &frame)
{
    // Origin and size are rounded separately, so the far edge can shift: x 0.5 with width 10.5
    // becomes 1 and 11, ending at 12 instead of 11.
    return {rounded(frame.minX()), rounded(frame.minY()), rounded(frame.width()), rounded(frame.height())};
}

Rect quantizedOrigin(const Rect &frame)
{
    return {rounded(frame.minX()), rounded(frame.minY()), frame.size.width, frame.size.height};
}

bool shouldApply(const Rect &frame, const Rect &previous)
{
    return frame.origin.x != previous.origin.x || frame.origin.y != previous.origin.y
        || frame.size.width != previous.size.width || frame.size.height != previous.size.height;
}

bool shouldStopAfterFailedWrite(bool isFinalFrame) { return isFinalFrame; }

} // namespace Vorazar::WindowAnimationTimeline
