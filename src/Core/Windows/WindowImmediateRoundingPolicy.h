#pragma once

#include "Features/Diagnostics/WindowTransitionOutcome.h"
#include "Shared/Geometry.h"

#include <optional>

namespace Vorazar {

// When an immediate placement accepts a frame that is a few points off in size: applications
// round their size to their own steps and keep doing so however often the frame is rewritten.
namespace WindowImmediateRoundingPolicy {

inline constexpr double unmovedTolerance = 0.5; // the window did not answer the last rewrite
inline constexpr double positionTolerance = 1;
inline constexpr double roundingTolerance = 4; // the most an application may round a size by

// True when, in this order: `observed` matches `afterCorrectionObserved` (the frame seen before
// the last rewrite) within 0.5 points; its origin is within 1 point of the target's; it matches
// the target within 4 points; the visible frame is known; the Dock's reservation does not explain
// the difference; and the visible frame grown by 0.5 points holds it.
bool accepts(const Rect &observed, const Rect &target, const Rect &afterCorrectionObserved,
             const std::optional<Rect> &visibleFrame, const std::optional<Rect> &appKitVisibleFrame);

// An accepted rounded frame is unverified when the window may simply not have moved: no source
// frame, or the observed frame matches it within 0.5 points. Otherwise placed.
WindowPlacementOutcome placement(const Rect &observed, const std::optional<Rect> &source);

} // namespace WindowImmediateRoundingPolicy

} // namespace Vorazar
