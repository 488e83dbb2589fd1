#pragma once

#include "Features/Layouts/WindowAction.h"
#include "Shared/Geometry.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace Vorazar {

// The split-width cycles: each press of a cycle action moves the window to the next of five
// widths on its side. Pure policy.
namespace SplitCycleResolver {

// The steps of a cycle action, first to last; empty for any other action.
QList<WindowAction> actions(WindowAction cycleAction);

// The step to apply: after a pending step; else after the step whose frame the window occupies
// (within 2 pt); else after the step being continued; else the half of the cycle's side.
// Nothing for an action without a cycle or when a step has no frame.
std::optional<WindowAction> nextAction(WindowAction cycleAction, const Rect &currentFrame, const Rect &visibleFrame,
                                       double gap, std::optional<WindowAction> continuingFrom,
                                       std::optional<WindowAction> pendingAction);

// Each of min x, min y, width and height within 2 pt; not-a-number fails.
bool approximatelyEqual(const Rect &a, const Rect &b);

// The action a bound shortcut triggers: with cycling on, the half layouts become their cycles.
WindowAction shortcutAction(WindowAction action, bool cyclingEnabled);

// How long a recorded step keeps continuing, in seconds (inclusive).
inline constexpr double continuationWindow = 1.0;

// The recorded step continues when the same cycle action reaches the same window within the
// window of time; a time difference that is not a number fails.
std::optional<WindowAction> continuation(WindowAction recordedCycleAction, WindowAction recordedResolvedAction,
                                         double recordedAt, WindowAction cycleAction, bool isSameWindow, double now);

} // namespace SplitCycleResolver

// The split-cycle step whose transition is still being written.
class SplitCyclePendingIntent {
public:
    bool isPending() const { return m_submission.has_value(); }
    void submit(const QUuid &transitionID, WindowAction cycleAction, WindowAction resolvedAction)
    {
        m_submission = Submission{transitionID, cycleAction, resolvedAction};
    }
    // The pending step, for the same window and the same cycle action only.
    std::optional<WindowAction> continuingAction(WindowAction action, bool isSameWindow) const;
    // Removes the submission only when it belongs to that transition.
    void finish(const QUuid &transitionID);
    void cancel() { m_submission.reset(); }

private:
    struct Submission {
        QUuid transitionID;
        WindowAction cycleAction;
        WindowAction resolvedAction;
    };
    std::optional<Submission> m_submission;
};

} // namespace Vorazar
