/*
 * Turns the facts of an ended tiling run into a text, an outcome and a success flag, and pairs the
 * per-window frames for the same report. The text and the outcome are judged separately, each by
 * its own order of tests, so they can name different problems: a staged run that was neither
 * published nor finished says the display could not be verified, while its outcome is an
 * interrupted animation.
 */
#include "Core/Windows/Tiling/WindowTilingReport.h"

#include <algorithm>

namespace Vorazar::WindowTilingReport {

Report report(const Facts &facts, const QString &actionTitle)
{
    using Outcome = WindowTransitionAnimationOutcome;
    // Without a stage there is no motion to wait for.
    const bool finished = facts.staged ? facts.motionFinished : true;
    const bool allPlaced = facts.placed == facts.windowCount;

    // The first problem met gives the text, so a placement count such as "Tiled 3 of 4 windows"
    // appears only when publication, motion and raising all succeeded.
    QString text;
    if (!facts.published)
        text = QStringLiteral("Could not verify window display");
    else if (!finished)
        text = QStringLiteral("Could not finish window animation");
    else if (facts.windowsRaised && allPlaced)
        text = QStringLiteral("%1 · %2 windows").arg(actionTitle).arg(facts.windowCount);
    else if (facts.windowsRaised)
        text = QStringLiteral("Tiled %1 of %2 windows").arg(facts.placed).arg(facts.windowCount);
    else
        text = QStringLiteral("Could not restore window order");

    Outcome outcome = Outcome::compositor();
    // With a stage, interrupted motion outranks the rest. Three of four windows placed, with no
    // failed write and the order restored, gives commitNotVerified; a failed write or windows not
    // raised gives commitWriteFailed.
    if (facts.staged) {
        if (allPlaced && facts.windowsRaised && facts.published && facts.motionFinished)
            outcome = Outcome::compositor();
        else if (!facts.motionFinished)
            outcome = Outcome::compositorFailed(Reason::animationInterrupted);
        else if (!facts.writeFailure && facts.windowsRaised)
            outcome = Outcome::compositorFailed(Reason::commitNotVerified);
        else
            outcome = Outcome::compositorFailed(Reason::commitWriteFailed);
    } else if (!facts.fallbackReason && !facts.runtimeFallbackReason
               && facts.preparationFailure == Reason::desktopWithoutStage) {
        // Without a compositing manager the frames are written directly: this desktop's way to tile.
        outcome = Outcome::immediate(Reason::desktopWithoutStage);
    } else if (!facts.fallbackReason) {
        // A reason found while running is preferred to the one from preparation, which stands in
        // when the former is absent.
        outcome = Outcome::immediateRecovery(facts.runtimeFallbackReason.value_or(facts.preparationFailure));
    } else {
        outcome = Outcome::immediate(*facts.fallbackReason);
    }
    // Success does not depend on the outcome: a run without a stage can succeed with an immediate
    // outcome.
    return {text, outcome, allPlaced && facts.windowsRaised && facts.published && finished};
}

QList<WindowReportedFrame> reportedFrames(const QList<Platform::AXElement> &windows,
                                          const QList<std::optional<Rect>> &starts, const QList<Rect> &tiles,
                                          const QList<std::optional<Rect>> &observed)
{
    QList<WindowReportedFrame> frames;
    // starts is left out of the bound because value(i) yields an empty start beyond its end. With
    // three windows, three tiles, two reads and one start, two frames result, the second without a
    // start.
    for (qsizetype i = 0; i < std::min({windows.size(), tiles.size(), observed.size()}); ++i)
        frames << WindowReportedFrame{windows[i], starts.value(i), tiles[i], observed[i]};
    return frames;
}

} // namespace Vorazar::WindowTilingReport
