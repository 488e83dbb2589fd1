/*
 * Pairs windows with their source frames and tiles for an animation, and decides whether a run can
 * show a stage or for which reason it cannot. The items are built before the conditions are
 * judged, so a plan with a fallback reason carries them too. A second function compares two reads
 * of the source frames, which tells whether a plan made from the first still fits. Both work on
 * their arguments alone.
 */
#include "Core/Windows/Tiling/WindowTilingStagePlan.h"

#include "Features/Animations/WindowAnimationCommitFrames.h"

#include <algorithm>

namespace Vorazar::WindowTilingStagePlan {

Plan plan(const QList<WindowDescriptor> &windows, const QList<std::optional<Rect>> &sources,
          const QList<Rect> &destinations, const Conditions &conditions)
{
    using Reason = WindowAnimationFailureReason;
    Plan result;
    // Past the end of a shorter list value(i) gives an absent source, so that window gets no item
    // and sources[i] stays within range.
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const WindowDescriptor &window = windows[i];
        if (window.windowID && sources.value(i))
            result.items << WindowTilingAnimationController::Item{*window.windowID, window.processIdentifier,
                                                                  *sources[i], destinations.value(i)};
    }
    // Tested before the item count: once all sources are there, a count below the number of
    // windows points to a window without an ID.
    const bool allSources = std::all_of(sources.cbegin(), sources.cend(), [](const auto &s) { return s.has_value(); });
    if (!conditions.animationsEnabled)
        result.fallbackReason = Reason::animationsDisabled;
    else if (conditions.reduceMotion)
        result.fallbackReason = Reason::reduceMotion;
    else if (!conditions.screenRecordingGranted)
        result.fallbackReason = Reason::screenRecordingDenied;
    else if (!allSources)
        result.fallbackReason = Reason::geometryUnavailable;
    else if (result.items.size() < windows.size())
        result.fallbackReason = Reason::missingWindowIdentity;
    else if (!conditions.proxyCompatible)
        result.fallbackReason = Reason::unsupportedWindow;
    else if (!conditions.displayID)
        result.fallbackReason = Reason::displayUnavailable;
    else
        result.fallbackReason = WindowTilingAnimationController::commitStagingFailure(
            sources, destinations, conditions.screenFrame, conditions.otherDisplayFrames);
    return result;
}

bool sourcesMoved(const QList<std::optional<Rect>> &before, const QList<std::optional<Rect>> &after)
{
    // A shorter second list counts as moved: with two frames before and one after, value(1) is
    // absent. An empty first list gives false.
    for (qsizetype i = 0; i < before.size(); ++i) {
        const std::optional<Rect> &first = before[i];
        const std::optional<Rect> again = after.value(i);
        if (!first || !again || !WindowAnimationCommitFrames::accepts(*again, *first, {}))
            return true;
    }
    return false;
}

} // namespace Vorazar::WindowTilingStagePlan
