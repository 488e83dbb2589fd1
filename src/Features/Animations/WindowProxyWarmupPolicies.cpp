/*
 * Answers the questions around a warm-up capture: which window it may use, whether it survives a
 * replacement, and how a starting run treats it. The functions keep no state, so the caller
 * supplies the current window, promotion and capture flags each time. decision() tests them in a
 * fixed order, and boundedDeadline() turns a share of the remaining preparation time into a point
 * in time.
 */
#include "Features/Animations/WindowProxyWarmupPolicies.h"

#include <algorithm>
#include <cmath>

namespace Vorazar {

bool WindowProxyWarmupTargetPolicy::canUseWindow(std::optional<std::int32_t> ownerProcessIdentifier,
                                                 std::optional<std::int32_t> frontmostProcessIdentifier,
                                                 std::int32_t ownProcessIdentifier, std::int64_t layer,
                                                 const Rect &frame)
{
    // The frontmost process is known to be present by the last comparison, so a missing owner
    // counts as different and is refused.
    if (!frontmostProcessIdentifier || *frontmostProcessIdentifier == ownProcessIdentifier
        || ownerProcessIdentifier != frontmostProcessIdentifier)
        return false;
    if (layer < 0)
        return false;
    const double width = frame.width();
    const double height = frame.height();
    // Infinity would pass the minimum of 64, so finiteness is tested separately.
    return std::isfinite(width) && std::isfinite(height) && width >= 64 && height >= 64;
}

bool WindowProxyWarmupCancellationPolicy::canStartWarmCompositor(std::optional<std::uint32_t> windowID,
                                                                 bool hasCompletedWarmup)
{
    return windowID.has_value() && hasCompletedWarmup;
}

bool WindowProxyWarmupCancellationPolicy::shouldPreservePromotedCapture(
    bool isPromotedCapture, std::optional<std::uint32_t> warmupWindowID,
    std::optional<std::uint32_t> replacementWindowID)
{
    // Both identifiers must be present; two missing ones do not count as the same window.
    return isPromotedCapture && warmupWindowID && replacementWindowID && *warmupWindowID == *replacementWindowID;
}

QString WindowProxyWarmupWaitPolicy::toString(Decision decision)
{
    switch (decision) {
    case Decision::wait:
        return QStringLiteral("wait");
    case Decision::keep:
        return QStringLiteral("keep");
    case Decision::cancel:
        return QStringLiteral("cancel");
    }
    return {};
}

WindowProxyWarmupWaitPolicy::Decision WindowProxyWarmupWaitPolicy::decision(std::optional<std::uint32_t> warmupWindowID,
                                                                            bool hasWarmup,
                                                                            std::uint32_t requestedWindowID,
                                                                            bool isPromotedCapture, bool isCapturing)
{
    if (!hasWarmup)
        return Decision::cancel;
    // Only a known, different window cancels here. A warm-up without an identifier goes on to the
    // promotion and capture tests.
    if (warmupWindowID && *warmupWindowID != requestedWindowID)
        return Decision::cancel;
    if (isPromotedCapture)
        return Decision::wait;
    return isCapturing ? Decision::keep : Decision::cancel;
}

double WindowProxyWarmupWaitPolicy::boundedDeadline(double preparationDeadline, double elapsed, double share)
{
    // A deadline of 0.4, 0.1 elapsed and a share of 0.5 give 0.25. Once the deadline has passed,
    // the result is the elapsed time itself, so no wait is left.
    return elapsed + share * std::max(preparationDeadline - elapsed, 0.0);
}

} // namespace Vorazar
