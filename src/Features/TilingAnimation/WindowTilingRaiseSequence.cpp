/*
 * Raises a group of windows one at a time so that the intended one ends in front. The order is
 * worked out beforehand, then each raise is awaited, with one delayed retry for a raise that could
 * not complete. Losing currency ends the walk, while a failed raise only spoils the final answer.
 */
#include "Features/TilingAnimation/WindowTilingRaiseSequence.h"

#include "Features/TilingAnimation/WindowTilingInterruptionSequence.h"
#include "Shared/Scheduler.h"

#include <QList>

namespace Vorazar::WindowTilingRaiseSequence {

namespace {

// count - 1 down to 0, with `raisedLast` (when it names one of them) moved to the end.
QList<qsizetype> raiseOrder(qsizetype count, std::optional<qsizetype> raisedLast)
{
    QList<qsizetype> order;
    for (qsizetype i = count - 1; i >= 0; --i) {
        if (i != raisedLast)
            order << i;
    }
    // For a count of 4, a raisedLast of 2 gives 3, 1, 0, 2. An index outside the range, such as 7,
    // is ignored and gives 3, 2, 1, 0.
    if (raisedLast && *raisedLast >= 0 && *raisedLast < count)
        order << *raisedLast;
    return order;
}

} // namespace

QCoro::Task<bool> raiseBackToFront(Scheduler &scheduler, qsizetype count, std::function<bool()> isCurrent,
                                   std::function<void()> didAttemptOne,
                                   std::function<QCoro::Task<Platform::AXError>(qsizetype)> raiseOne,
                                   std::stop_token token, std::optional<qsizetype> raisedLast)
{
    Scheduler *const clock = &scheduler;
    const auto current = [&] { return !token.stop_requested() && isCurrent(); };
    bool allRaised = true;
    for (const qsizetype i : raiseOrder(count, raisedLast)) {
        if (!current())
            co_return false;
        Platform::AXError error = co_await raiseOne(i);
        // Reported before the check below, so an attempt counts even when the sequence ends right
        // after it.
        didAttemptOne();
        if (!current())
            co_return false;
        if (error == Platform::AXError::cannotComplete) {
            if (co_await clock->sleepNanoseconds(WindowTilingInterruptionSequence::displayFrameNanoseconds, token)
                == SleepResult::cancelled)
                co_return false;
            if (!current())
                co_return false;
            error = co_await raiseOne(i);
            didAttemptOne();
        }
        // After a retry, error holds the second answer, so a retry that succeeds leaves the result
        // true.
        if (error != Platform::AXError::success)
            allRaised = false;
    }
    // With no windows the loop never asked whether the work is current, so that becomes the
    // answer.
    co_return count > 0 ? allRaised : current();
}

} // namespace Vorazar::WindowTilingRaiseSequence
