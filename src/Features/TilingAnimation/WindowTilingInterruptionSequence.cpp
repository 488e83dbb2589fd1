/*
 * Puts a time limit on each wait between one tiling run and the next by racing a `Completion`
 * against the scheduler, and turns the outcome into a small answer the caller can switch on. A run
 * first waits for its predecessor, and its own end is held back until the predecessor has ended or
 * the time is up, so a chain of interrupted runs ends in order. The scheduler is kept by address
 * and must outlive the waits.
 */
#include "Features/TilingAnimation/WindowTilingInterruptionSequence.h"

#include "Features/TilingAnimation/WindowTilingStage.h"
#include "Shared/Deadline.h"
#include "Shared/Scheduler.h"

#include <algorithm>

namespace Vorazar::WindowTilingInterruptionSequence {

namespace {

QCoro::Task<bool> ended(Completion<> predecessor, std::stop_token token)
{
    const bool resolved = co_await predecessor.wait(token);
    co_return resolved;
}

QCoro::Task<bool> motionValue(Completion<bool> motion, std::stop_token token)
{
    const std::optional<bool> finished = co_await motion.wait(token);
    // An empty answer means the token stopped the wait first; it counts as a motion that did not
    // finish.
    co_return finished.value_or(false);
}

QCoro::Task<> resolveAfter(Scheduler *scheduler, Completion<> predecessor, double seconds, Completion<> ending)
{
    // The empty token leaves two ways out, the predecessor's end and the time limit, and `ending`
    // is resolved after either.
    auto waiting = Deadline::run(*scheduler, seconds, {},
                                 [predecessor](std::stop_token stop) { return ended(predecessor, stop); });
    co_await waiting;
    ending.resolve();
}

} // namespace

QCoro::Task<PredecessorWait> waitForPredecessor(Scheduler &scheduler, std::optional<Completion<>> predecessor,
                                                double deadline, std::function<bool()> isCurrent, std::stop_token token)
{
    Scheduler *const clock = &scheduler;
    // A missing or already ended predecessor skips the wait but not the frame of sleep below.
    if (predecessor && !predecessor->isResolved()) {
        auto waiting = Deadline::run(*clock, deadline, token, [predecessor = *predecessor](std::stop_token stop) {
            return ended(predecessor, stop);
        });
        const auto outcome = co_await waiting;
        if (outcome.isTimedOut())
            co_return PredecessorWait::timedOut;
        if (outcome.isCancelled())
            co_return PredecessorWait::ended;
    }
    // Not tied to the caller's token: the predecessor's last writes get a frame to show.
    co_await clock->sleepNanoseconds(displayFrameNanoseconds);
    // A stop during the sleep does not shorten it, so it is noticed here.
    co_return !token.stop_requested() && isCurrent() ? PredecessorWait::current : PredecessorWait::ended;
}

void endAfterPredecessor(Scheduler &scheduler, std::optional<Completion<>> predecessor, double deadlineUptime,
                         Completion<> ending)
{
    const double left = deadlineUptime - scheduler.uptime();
    // With a deadline of 12.0 and an uptime of 12.5, `left` is -0.5 and the ending resolves at
    // once.
    if (!predecessor || predecessor->isResolved() || left <= 0) {
        ending.resolve();
        return;
    }
    // The task is not awaited, since a destructor calls this function; a QCoro task runs on after
    // its handle is dropped.
    resolveAfter(&scheduler, *predecessor, left, ending);
}

// Holding the stage by shared pointer keeps it alive until its motion has ended.
QCoro::Task<> forwardMotion(std::shared_ptr<WindowTilingStage> stage, Completion<bool> motion)
{
    auto waiting = stage->waitForMotion();
    const bool finished = co_await waiting;
    motion.resolve(finished);
}

QCoro::Task<MotionWait> waitForMotion(Scheduler &scheduler, Completion<bool> motion, double deadline,
                                      std::stop_token token)
{
    auto waiting = Deadline::run(scheduler, deadline, std::move(token),
                                 [motion](std::stop_token stop) { return motionValue(motion, stop); });
    const auto outcome = co_await waiting;
    if (outcome.isTimedOut())
        co_return MotionWait::timedOut;
    // A stopped caller and a motion that ended with false both count as interrupted.
    co_return outcome.hasValue() && outcome.value() ? MotionWait::finished : MotionWait::interrupted;
}

} // namespace Vorazar::WindowTilingInterruptionSequence
