/*
 * Places a window by alternating writes and reads until a read frame is good enough or the reads
 * run out, switching to another target on the way when the size policy names one. `run` holds the
 * whole decision loop and touches the window only through the Steps it is given; `executorSteps`
 * builds such Steps over the accessibility executor and the scheduler. Each round pauses, reads a
 * frame, judges it against the target and passes that same frame to the next write as the current
 * one. All progress is kept in locals of the coroutine, so separate runs share no state here.
 */
#include "Core/Windows/WindowImmediatePlacement.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/WindowImmediateRoundingPolicy.h"
#include "Features/Animations/WindowFrameWriteOrderPolicy.h"
#include "Features/Animations/WindowMinimumSizeResponsePolicy.h"
#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Platform/Accessibility.h"
#include "Shared/Scheduler.h"

#include <QList>

#include <ostream>

namespace Vorazar::WindowImmediatePlacement {

using Platform::AXError;
constexpr auto framesApproximatelyMatch = &WindowProxyAnimationGeometry::framesApproximatelyMatch;

QString toString(const Result &result)
{
    return QStringLiteral("Result(target %1, observed %2, %3)")
        .arg(Vorazar::toString(result.targetFrame),
             result.observedFrame ? Vorazar::toString(*result.observedFrame) : QStringLiteral("none"),
             Vorazar::toString(result.placement));
}

void PrintTo(const Result &result, std::ostream *os) { *os << toString(result).toStdString(); }

// Each frame read is judged in a fixed order: a match, a failed write, rounding, adoption, then
// the last attempt. A window that stays 20 points off and leads to no adoption gets five reads and
// five writes: `attempts` goes 5, 4, 3, 2, 1 with a rewrite after each of the first four reads,
// and the fifth read returns failed.
QCoro::Task<std::optional<Result>> run(Rect to, std::optional<Rect> from, std::optional<Rect> visibleFrame,
                                       std::optional<Rect> appKitVisibleFrame, Steps steps, std::stop_token token)
{
    const Rect requested = to;
    // The captured references point at parameters kept in the coroutine frame, so they last as
    // long as the loop. An empty `isCurrent` counts as still wanted.
    auto wanted = [&steps, &token] { return !token.stop_requested() && (!steps.isCurrent || steps.isCurrent()); };

    if (!wanted())
        co_return std::nullopt;
    auto firstWrite = steps.write(requested, from);
    bool lastWriteSucceeded = co_await firstWrite;
    Rect target = requested;
    int attempts = readsPerTarget;
    bool rewritten = false;
    Rect beforeRewrite;
    QList<Rect> observations;
    // The outer optional tells whether the question was asked, the inner one whether it had an
    // answer, so a question without an answer is not repeated.
    std::optional<std::optional<Size>> roundedRequestedSize; // asked once, when the policy can first decide

    for (;;) {
        if (!wanted())
            co_return std::nullopt;
        auto pausing = steps.pause();
        const bool paused = co_await pausing;
        if (!paused)
            co_return std::nullopt;

        if (!wanted())
            co_return std::nullopt;
        auto reading = steps.read();
        const std::optional<Rect> observed = co_await reading;
        if (!wanted())
            co_return std::nullopt;

        if (!observed) {
            // An empty read is read again, never answered with a write.
            if (attempts >= 2) {
                --attempts;
                continue;
            }
            // With no frame to judge, the last write's own report decides: a reported success is
            // only unverified, because nobody saw the window at the target.
            const auto outcome =
                lastWriteSucceeded ? WindowPlacementOutcome::unverified : WindowPlacementOutcome::failed;
            co_return Result{target, std::nullopt, outcome};
        }
        const Rect o = *observed;
        // Tested before the write's status, so a window within 1 point of the target is placed
        // even when the write reported an error.
        if (framesApproximatelyMatch(o, target, placedTolerance))
            co_return Result{target, o, WindowPlacementOutcome::placed};
        if (!lastWriteSucceeded)
            co_return Result{target, o, WindowPlacementOutcome::failed};
        // `beforeRewrite` holds a real frame only after a rewrite, so the first frame read can
        // never be accepted as rounding.
        if (rewritten
            && WindowImmediateRoundingPolicy::accepts(o, target, beforeRewrite, visibleFrame, appKitVisibleFrame)) {
            co_return Result{target, o, WindowImmediateRoundingPolicy::placement(o, from)};
        }

        std::optional<Rect> adopted;
        // Adoption is considered only while the target is still the request; observations of
        // another target would mislead the policy.
        if (target == requested && visibleFrame) {
            observations.append(o);
            if (!roundedRequestedSize && observations.size() >= 3) {
                std::optional<Size> rounded;
                if (steps.roundedSize) {
                    auto asking = steps.roundedSize(requested.size);
                    rounded = co_await asking;
                    if (!wanted())
                        co_return std::nullopt;
                }
                roundedRequestedSize = rounded;
            }
            adopted = WindowMinimumSizeResponsePolicy::target(requested, observations, *visibleFrame, from,
                                                              appKitVisibleFrame,
                                                              roundedRequestedSize.value_or(std::nullopt));
        }
        if (adopted) {
            if (steps.didResolveConstraint)
                steps.didResolveConstraint(requested, o, *adopted);
            if (!wanted())
                co_return std::nullopt;
            // The window may already stand at the adopted frame, in which case another write would
            // change nothing.
            if (framesApproximatelyMatch(o, *adopted, placedTolerance))
                co_return Result{*adopted, o, WindowPlacementOutcome::placed};
            target = *adopted;
            attempts = readsPerTarget;
        } else {
            // Returns before the rewrite, so no write goes out that has no read left to check it.
            if (attempts == 1)
                co_return Result{target, o, WindowPlacementOutcome::failed};
            --attempts;
        }

        auto rewrite = steps.write(target, o);
        lastWriteSucceeded = co_await rewrite;
        if (!wanted())
            co_return std::nullopt;
        rewritten = true;
        beforeRewrite = o;
    }
}

namespace {

QCoro::Task<bool> pauseOneFrame(Scheduler *scheduler, std::stop_token token)
{
    auto sleeping = scheduler->sleepNanoseconds(16'666'667, token);
    const SleepResult result = co_await sleeping;
    co_return result == SleepResult::completed;
}

QCoro::Task<std::optional<Rect>> readFrame(WindowAccessibilityExecutor *executor, WindowAccessibilityTarget target,
                                           std::stop_token token)
{
    auto reading = executor->frame(target, token);
    std::optional<Rect> frame = co_await reading;
    co_return frame;
}

QCoro::Task<bool> writeFrame(WindowAccessibilityExecutor *executor, WindowAccessibilityTarget target, Rect frame,
                             std::optional<Rect> current, std::optional<Rect> containing, std::stop_token token)
{
    const QList<WindowAccessibilityAttribute> writes =
        WindowFrameWriteOrderPolicy::immediateAttributes(current, frame, containing.value_or(frame), true, false);
    bool succeeded = true;
    for (const WindowAccessibilityAttribute &attribute : writes) {
        auto writing = executor->write(attribute, target, token);
        const AXError error = co_await writing;
        // A failed attribute does not stop the remaining ones; it only makes the whole write count
        // as failed.
        succeeded = succeeded && error == AXError::success;
    }
    co_return succeeded;
}

} // namespace

QCoro::Task<std::optional<Size>> platformRoundedSize(WindowAccessibilityExecutor *executor, Platform::AXElement element,
                                                     Size requested, std::stop_token token)
{
    auto asking = executor->execute(
        [element, requested](Platform::Accessibility &client) { return client.roundedWindowSize(element, requested); },
        token);
    // The outer optional belongs to the executor's call and the inner one to the platform's
    // answer; both empty cases become the same empty result.
    const std::optional<std::optional<Size>> rounded = co_await asking;
    co_return rounded.value_or(std::nullopt);
}

// The steps keep references to the executor and the scheduler, so both must outlive the steps and
// the tasks they start. `didResolveConstraint` stays empty, which `run` allows.
Steps executorSteps(WindowAccessibilityExecutor &executor, WindowAccessibilityTarget target, Scheduler &scheduler,
                    std::optional<Rect> containing, std::stop_token token, std::function<bool()> isCurrent)
{
    Steps steps;
    steps.isCurrent = std::move(isCurrent);
    steps.pause = [&scheduler, token] { return pauseOneFrame(&scheduler, token); };
    steps.read = [&executor, target, token] { return readFrame(&executor, target, token); };
    steps.roundedSize = [&executor, element = target.element, token](Size requested) {
        return platformRoundedSize(&executor, element, requested, token);
    };
    steps.write = [&executor, target, containing, token](Rect frame, std::optional<Rect> current) {
        return writeFrame(&executor, target, frame, current, containing, token);
    };
    return steps;
}

} // namespace Vorazar::WindowImmediatePlacement
