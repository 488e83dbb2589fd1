/*
 * Turns the report of a failed placement into a sentence for the user, or into nothing when the
 * failure is not the window manager's refusal. The specific reasons are tested before the general
 * signs of a frame that was not taken, so the most precise text wins.
 */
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
        return heldInTileRefusal();
    // Comparing the optional with false matches only a check that ran and failed; an empty
    // finalFrameVerified does not count as a refusal by itself.
    const bool notTaken = report.accessibilityWriteErrors.has_value() || report.finalFrameVerified == false
        || reason == Reason::commitWriteFailed || reason == Reason::commitNotVerified
        || reason == Reason::finalFrameMismatch;
    if (notTaken)
        return QStringLiteral("The window manager did not put the window there");
    return std::nullopt;
}

QString heldInTileRefusal(const std::optional<QString> &tiledAroundTitle)
{
    const QString howToFree = QStringLiteral("drag it away from the edge, or press the window manager's tile key "
                                             "(Super+Left or Super+Right) again");
    // Both values go into one arg call, which substitutes in a single pass, so a title that itself
    // contains %2 is shown as written.
    if (tiledAroundTitle)
        return QStringLiteral("The window manager holds \u201c%1\u201d in its side tile, so it was not tiled: %2, "
                              "then tile again")
            .arg(*tiledAroundTitle, howToFree);
    return QStringLiteral("The window manager holds the window in its side tile: %1, then try again").arg(howToFree);
}

QString unansweredTileRefusal(const QString &title)
{
    return QStringLiteral("The window manager did not answer, so \u201c%1\u201d was left where it is and not tiled: it "
                          "may hold the window in its side tile. Tile again once the window manager responds")
        .arg(title);
}

} // namespace Vorazar
