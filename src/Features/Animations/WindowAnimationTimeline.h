#pragma once

#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

// Pace, sampling and rounding of accessibility-driven frame animations.
namespace WindowAnimationTimeline {

// The requested rate (30 when it is not a finite positive value), capped by a positive display
// maximum.
double effectiveFramesPerSecond(double requested, std::optional<int> displayMaximum);

// Seconds between two samples at the effective rate.
double sampleInterval(double framesPerSecond, std::optional<int> displayMaximum);

// elapsed / duration, not clamped above; 1 for a duration that is not positive, 0 for a negative
// or not-a-number quotient.
double progress(double elapsed, double duration);

// The frame to show after elapsed seconds: the eased frame rounded to whole points, the target
// exactly as given once the progress reaches 1. A pure move keeps the target's exact size.
Rect frame(const Rect &from, const Rect &to, double elapsed, double duration);

// Halves go away from zero.
double rounded(double value);
Rect quantized(const Rect &frame);
Rect quantizedOrigin(const Rect &frame);

// A sample is written only when it differs from the previous one.
bool shouldApply(const Rect &frame, const Rect &previous);

// A failed intermediate sample is skipped; a failed final frame ends the animation.
bool shouldStopAfterFailedWrite(bool isFinalFrame);

} // namespace WindowAnimationTimeline

} // namespace Vorazar
