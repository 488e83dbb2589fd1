#include "Features/Layouts/SplitCycleResolver.h"

#include "Features/Layouts/WindowLayoutDestination.h"

#include <cmath>

namespace Vorazar {

QList<WindowAction> SplitCycleResolver::actions(WindowAction cycleAction)
{
    switch (cycleAction) {
    case WindowAction::cycleLeftSplit:
        return {WindowAction::leftQuarter, WindowAction::leftThird, WindowAction::leftHalf, WindowAction::leftTwoThirds,
                WindowAction::leftThreeQuarters};
    case WindowAction::cycleRightSplit:
        return {WindowAction::rightQuarter, WindowAction::rightThird, WindowAction::rightHalf,
                WindowAction::rightTwoThirds, WindowAction::rightThreeQuarters};
    default:
        return {};
    }
}

std::optional<WindowAction> SplitCycleResolver::nextAction(WindowAction cycleAction, const Rect &currentFrame,
                                                           const Rect &visibleFrame, double gap,
                                                           std::optional<WindowAction> continuingFrom,
                                                           std::optional<WindowAction> pendingAction)
{
    const QList<WindowAction> steps = actions(cycleAction);
    if (steps.isEmpty())
        return std::nullopt;
    QList<Rect> frames;
    for (WindowAction step : steps) {
        if (const std::optional<Rect> frame = WindowLayoutDestination::quantizedFrame(step, visibleFrame, gap))
            frames.append(*frame);
    }
    if (frames.size() < steps.size())
        return std::nullopt;
    const auto after = [&](qsizetype index) { return steps[(index + 1) % steps.size()]; };

    if (pendingAction) {
        if (const qsizetype index = steps.indexOf(*pendingAction); index >= 0)
            return after(index);
    }
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (approximatelyEqual(frames[i], currentFrame))
            return after(i);
    }
    if (continuingFrom) {
        if (const qsizetype index = steps.indexOf(*continuingFrom); index >= 0)
            return after(index);
    }
    return cycleAction == WindowAction::cycleLeftSplit ? WindowAction::leftHalf : WindowAction::rightHalf;
}

bool SplitCycleResolver::approximatelyEqual(const Rect &a, const Rect &b)
{
    // Written so that a NaN difference fails.
    const auto close = [](double x, double y) { return std::abs(x - y) <= 2.0; };
    return close(a.minX(), b.minX()) && close(a.minY(), b.minY()) && close(a.width(), b.width())
        && close(a.height(), b.height());
}

WindowAction SplitCycleResolver::shortcutAction(WindowAction action, bool cyclingEnabled)
{
    if (!cyclingEnabled)
        return action;
    switch (action) {
    case WindowAction::leftHalf:
        return WindowAction::cycleLeftSplit;
    case WindowAction::rightHalf:
        return WindowAction::cycleRightSplit;
    default:
        return action;
    }
}

std::optional<WindowAction> SplitCycleResolver::continuation(WindowAction recordedCycleAction,
                                                             WindowAction recordedResolvedAction, double recordedAt,
                                                             WindowAction cycleAction, bool isSameWindow, double now)
{
    if (recordedCycleAction != cycleAction || !isSameWindow || !(now - recordedAt <= continuationWindow))
        return std::nullopt;
    return recordedResolvedAction;
}

std::optional<WindowAction> SplitCyclePendingIntent::continuingAction(WindowAction action, bool isSameWindow) const
{
    if (!isSameWindow || !m_submission || m_submission->cycleAction != action)
        return std::nullopt;
    return m_submission->resolvedAction;
}

void SplitCyclePendingIntent::finish(const QUuid &transitionID)
{
    if (m_submission && m_submission->transitionID == transitionID)
        m_submission.reset();
}

} // namespace Vorazar
