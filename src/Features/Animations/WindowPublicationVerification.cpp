/*
 * Reads window frames repeatedly until they match the expected ones, giving up after a fixed
 * number of reads, on cancellation, or when the run is no longer current or a pause fails.
 */
#include "Features/Animations/WindowPublicationVerification.h"

#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Shared/Scheduler.h"

namespace Vorazar::WindowPublicationVerification {

namespace {

bool allMatch(const QList<Rect> &expected, const QList<std::optional<Rect>> &read)
{
    // Frames are compared by position, so both lists need the same order and length. Two empty
    // lists match.
    if (read.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (!read[i] || !WindowProxyAnimationGeometry::framesApproximatelyMatch(*read[i], expected[i], 4))
            return false;
    }
    return true;
}

} // namespace

QCoro::Task<bool> verifyPublication(Scheduler &scheduler, QList<Rect> expectedFrames, std::function<bool()> isCurrent,
                                    std::function<QList<std::optional<Rect>>()> readFrames,
                                    std::function<QCoro::Task<bool>()> pause, std::stop_token token)
{
    // The scheduler is held by address across suspensions and must outlive the task.
    Scheduler *const clock = &scheduler;
    for (int round = 1;; ++round) {
        // Repeated each round, because either condition can change during the pause.
        if (token.stop_requested() || !isCurrent())
            co_return false;
        if (allMatch(expectedFrames, readFrames()))
            co_return true;
        // Tested before pausing, so no time is spent waiting after the last read.
        if (round == publicationReads)
            co_return false;
        const bool paused = pause
            ? co_await pause()
            : co_await clock->sleepNanoseconds(displayFrameNanoseconds, token) == SleepResult::completed;
        if (!paused)
            co_return false;
    }
}

} // namespace Vorazar::WindowPublicationVerification
