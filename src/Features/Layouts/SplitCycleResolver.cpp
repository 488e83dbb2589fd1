/*
 * Decides which width a window takes next when a split cycle is triggered again. shortcutAction()
 * turns a half layout into its cycle action, continuation() and SplitCyclePendingIntent yield an
 * earlier step if it still counts, and nextAction() weighs such steps against the window's present
 * frame. The resolver functions keep no state, and the pending intent holds at most one
 * submission, which a later submit() replaces. Compile-time checks tie the step lists to the table
 * of fixed layouts.
 */
#include "Features/Layouts/SplitCycleResolver.h"

#include "Features/Layouts/WindowLayoutDestination.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace Vorazar {

namespace {

using enum WindowAction;

// The cycle of a side steps through the full-height layouts at that side's edge.
enum class CycleSide { none, left, right };

struct CycleRow {
    WindowAction action;
    CycleSide side;
};

// One row per fixed layout, in declaration order: a fixed layout added without deciding its
// cycle leaves a row that names the first case, which the check below refuses.
constexpr std::array<CycleRow, fixedWindowFrameCount> cycleRows{{
    {leftHalf, CycleSide::left},
    {rightHalf, CycleSide::right},
    {topHalf, CycleSide::none},
    {bottomHalf, CycleSide::none},
    {maximize, CycleSide::none},
    {center, CycleSide::none},
    {topLeft, CycleSide::none},
    {topRight, CycleSide::none},
    {bottomLeft, CycleSide::none},
    {bottomRight, CycleSide::none},
    {leftQuarter, CycleSide::left},
    {centerLeftQuarter, CycleSide::none},
    {centerRightQuarter, CycleSide::none},
    {rightQuarter, CycleSide::right},
    {leftThreeQuarters, CycleSide::left},
    {rightThreeQuarters, CycleSide::right},
    {leftThird, CycleSide::left},
    {centerThird, CycleSide::none},
    {rightThird, CycleSide::right},
    {leftTwoThirds, CycleSide::left},
    {centerTwoThirds, CycleSide::none},
    {rightTwoThirds, CycleSide::right},
}};

// Compares the rows with the first fixedWindowFrameCount entries of allWindowActions, so the fixed
// layouts must stay at the front of that list.
static_assert(rowsFollowCases(cycleRows, std::span(allWindowActions).first<fixedWindowFrameCount>(), &CycleRow::action),
              "one cycle row per fixed layout, in declaration order");

// The steps of each cycle, narrowest first.
constexpr std::array leftSteps{leftQuarter, leftThird, leftHalf, leftTwoThirds, leftThreeQuarters};
// The order here is the order of the presses. The checks below only count members, so they do not
// notice a change of order.
constexpr std::array rightSteps{rightQuarter, rightThird, rightHalf, rightTwoThirds, rightThreeQuarters};

// The steps are exactly the layouts whose row names that side, each once.
constexpr bool stepsOfSide(std::span<const WindowAction> steps, CycleSide side)
{
    // Equal totals rule out an extra step that has no row at all; the count per row then rules out
    // a missing, repeated or wrong-sided one. On the left, five rows meet five steps, each found
    // once.
    const auto onSide = [side](const CycleRow &row) { return row.side == side; };
    return std::size_t(std::ranges::count_if(cycleRows, onSide)) == steps.size()
        && std::ranges::all_of(cycleRows, [&](const CycleRow &row) {
               return std::ranges::count(steps, row.action) == (onSide(row) ? 1 : 0);
           });
}

static_assert(stepsOfSide(leftSteps, CycleSide::left), "the left cycle steps through every left-side layout");
static_assert(stepsOfSide(rightSteps, CycleSide::right), "the right cycle steps through every right-side layout");

} // namespace

QList<WindowAction> SplitCycleResolver::actions(WindowAction cycleAction)
{
    switch (cycleAction) {
    case cycleLeftSplit:
        return QList<WindowAction>(leftSteps.begin(), leftSteps.end());
    case cycleRightSplit:
        return QList<WindowAction>(rightSteps.begin(), rightSteps.end());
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
    // Leaving on an empty list also keeps the modulo below from dividing by zero.
    if (steps.isEmpty())
        return std::nullopt;
    QList<Rect> frames;
    for (WindowAction step : steps) {
        if (const std::optional<Rect> frame = WindowLayoutDestination::quantizedFrame(step, visibleFrame, gap))
            frames.append(*frame);
    }
    // The search below turns a frame's index into a step's index, so both lists must line up. A
    // step without a frame was not appended and would shift the rest, hence the whole request is
    // given up.
    if (frames.size() < steps.size())
        return std::nullopt;
    // Wraps from the widest step to the narrowest: index 4 of five gives (4 + 1) % 5 = 0, so the
    // quarter follows the three quarters.
    const auto after = [&](qsizetype index) { return steps[(index + 1) % steps.size()]; };

    // A pending step outranks the frame, which may not show it yet: with leftHalf pending the
    // answer is leftTwoThirds wherever the window is now. A pending action from outside this cycle
    // falls through to the next test.
    if (pendingAction) {
        if (const qsizetype index = steps.indexOf(*pendingAction); index >= 0)
            return after(index);
    }
    // In a very small visible frame several steps can lie within the tolerance; the narrowest
    // match then counts as the current one.
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (approximatelyEqual(frames[i], currentFrame))
            return after(i);
    }
    // Reached when the window sits on none of the steps, for instance because it settled at a size
    // of its own. The remembered step keeps the cycle moving instead of starting it over.
    if (continuingFrom) {
        if (const qsizetype index = steps.indexOf(*continuingFrom); index >= 0)
            return after(index);
    }
    // Only the two cycle actions get this far, so anything but the left one is the right one.
    return cycleAction == WindowAction::cycleLeftSplit ? WindowAction::leftHalf : WindowAction::rightHalf;
}

bool SplitCycleResolver::approximatelyEqual(const Rect &a, const Rect &b)
{
    // Written so that a NaN difference fails.
    const auto close = [](double x, double y) { return std::abs(x - y) <= 2.0; };
    // Compares origin and size, not the far edges: a frame 2 points off in both x and width still
    // matches, although its right edge is 4 points off.
    return close(a.minX(), b.minX()) && close(a.minY(), b.minY()) && close(a.width(), b.width())
        && close(a.height(), b.height());
}

WindowAction SplitCycleResolver::shortcutAction(WindowAction action, bool cyclingEnabled)
{
    if (!cyclingEnabled)
        return action;
    // Only the halves are replaced. Other steps of a cycle, such as leftThird, still apply
    // directly when bound to a shortcut.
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
    // A step recorded at 10.0 still continues at 11.0 but not at 11.5. The negated comparison is
    // what makes a NaN difference end the cycle; a plain "greater than" would let it pass.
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
    // A transition that ends after a newer submit() carries an outdated ID and must not erase the
    // newer step.
    if (m_submission && m_submission->transitionID == transitionID)
        m_submission.reset();
}

} // namespace Vorazar
