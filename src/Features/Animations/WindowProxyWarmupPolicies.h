#pragma once

#include "Shared/Geometry.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Vorazar {

// Which window a warm-up without an explicit window may capture. Pure.
namespace WindowProxyWarmupTargetPolicy {
// A window of the frontmost application (when there is one and it is not us), on a layer that
// is not negative, at least 64 x 64 points.
bool canUseWindow(std::optional<std::int32_t> ownerProcessIdentifier,
                  std::optional<std::int32_t> frontmostProcessIdentifier, std::int32_t ownProcessIdentifier,
                  std::int64_t layer, const Rect &frame);
} // namespace WindowProxyWarmupTargetPolicy

namespace WindowProxyWarmupCancellationPolicy {
// A window is given and has completed a capture.
bool canStartWarmCompositor(std::optional<std::uint32_t> windowID, bool hasCompletedWarmup);
// The warm-up is a promoted capture of exactly the replacement window.
bool shouldPreservePromotedCapture(bool isPromotedCapture, std::optional<std::uint32_t> warmupWindowID,
                                   std::optional<std::uint32_t> replacementWindowID);
} // namespace WindowProxyWarmupCancellationPolicy

// What a run does with a warm-up that exists when it starts.
namespace WindowProxyWarmupWaitPolicy {
enum class Decision {
    // A promoted capture of the run's window: wait for it, bounded.
    wait,
    // A plain warm-up of the run's window that is capturing: let it run beside the run.
    keep,
    cancel,
};
QString toString(Decision decision);

Decision decision(std::optional<std::uint32_t> warmupWindowID, bool hasWarmup, std::uint32_t requestedWindowID,
                  bool isPromotedCapture, bool isCapturing);
// elapsed + share x max(deadline - elapsed, 0).
double boundedDeadline(double preparationDeadline, double elapsed, double share);
} // namespace WindowProxyWarmupWaitPolicy

} // namespace Vorazar
