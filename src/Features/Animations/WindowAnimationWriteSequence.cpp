/*
 * Runs numbered asynchronous writes strictly one after another. Every attempt passes through the
 * same round of pause, currency check and write, and the write's result decides whether the run
 * moves to the next index, repeats the round once or ends with false.
 */
#include "Features/Animations/WindowAnimationWriteSequence.h"

#include "Shared/Scheduler.h"

namespace Vorazar::WindowAnimationWriteSequence {

QString toString(WriteResult result)
{
    switch (result) {
    case WriteResult::succeeded:
        return QStringLiteral("succeeded");
    case WriteResult::retryable:
        return QStringLiteral("retryable");
    case WriteResult::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QCoro::Task<bool> runIndexed(Scheduler &scheduler, qsizetype count, std::function<bool()> isCurrent,
                             std::function<QCoro::Task<WriteResult>(qsizetype)> write, std::stop_token token,
                             std::uint64_t pause)
{
    Scheduler *const pacing = &scheduler;
    for (qsizetype index = 0; index < count; ++index) {
        // The allowance belongs to one index, so a write is attempted at most twice. The retry
        // goes back through the pause and the check, and a second retryable result ends the run.
        bool retryAvailable = true;
        while (true) {
            // Paces writes into the other application's accessibility interface.
            if (pause > 0 && co_await pacing->sleepNanoseconds(pause, token) == SleepResult::cancelled)
                co_return false;
            // The pause is where a newer transition can take over.
            if (token.stop_requested() || !isCurrent())
                co_return false;
            const WriteResult result = co_await write(index);
            if (result == WriteResult::succeeded)
                break;
            if (result == WriteResult::retryable && retryAvailable) {
                retryAvailable = false;
                continue;
            }
            co_return false;
        }
    }
    // Catches a stop or a takeover during the last write, which no later round would see. With a
    // count of zero this is the only check made.
    co_return !token.stop_requested() && isCurrent();
}

} // namespace Vorazar::WindowAnimationWriteSequence
