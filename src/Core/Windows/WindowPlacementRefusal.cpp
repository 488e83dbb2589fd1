#include "Core/Windows/WindowPlacementRefusal.h"

namespace Vorazar {

std::optional<QString> windowPlacementRefusal(const WindowTransitionReport &report)
{
    if (report.placement != WindowPlacementOutcome::failed)
        return std::nullopt;
    using Reason = WindowAnimationFailureReason;
    const std::optional<Reason> reason = report.failureReason();
    if (reason == Reason::frameNotSettable)
        return QStringLiteral("The window manager does not let this window move");
    if (reason == Reason::frameHeldInTile)
        return QStringLiteral("The window manager holds the window in its side tile: drag the window away from the "
                              "edge, then try again");
    const bool notTaken = report.accessibilityWriteErrors.has_value() || report.finalFrameVerified == false
        || reason == Reason::commitWriteFailed || reason == Reason::commitNotVerified
        || reason == Reason::finalFrameMismatch;
    if (notTaken)
        return QStringLiteral("The window manager did not put the window there");
    return std::nullopt;
}

} // namespace Vorazar
