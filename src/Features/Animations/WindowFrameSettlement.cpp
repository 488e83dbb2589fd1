/*
 * Polls a window's frame until it is close enough to the target, the attempts run out or the wait
 * is no longer wanted. The caller supplies the pause and the read as callbacks, and sleepPause()
 * builds a pause from the scheduler. A false result does not tell which of the reasons ended the
 * wait.
 */
#include "Features/Animations/WindowFrameSettlement.h"

#include "Features/Animations/WindowProxyAnimationGeometry.h"
#include "Shared/Scheduler.h"

namespace Vorazar::WindowFrameSettlement {

namespace {

constexpr double settledTolerance = 4;

QCoro::Task<bool> sleepOnce(Scheduler *scheduler, std::uint64_t nanoseconds, std::stop_token token)
{
    const SleepResult result = co_await scheduler->sleepNanoseconds(nanoseconds, token);
    co_return result == SleepResult::completed;
}

} // namespace

QCoro::Task<bool> wait(Rect target, int maximumAttempts, std::function<bool()> isCurrent, Pause pause, Read read,
                       std::stop_token token)
{
    if (maximumAttempts < 1)
        co_return false;
    const auto stillWanted = [&] { return !token.stop_requested() && isCurrent(); };
    for (int attempt = 0; attempt < maximumAttempts; ++attempt) {
        if (!stillWanted())
            co_return false;
        if (!co_await pause())
            co_return false;
        if (!stillWanted())
            co_return false;
        const std::optional<Rect> frame = co_await read();
        // A window that cannot be read will not settle: stop rather than retry.
        if (!frame)
            co_return false;
        // The wait may have been abandoned while the read was suspended; without this check a
        // match could be reported for a target that is no longer current.
        if (!stillWanted())
            co_return false;
        if (WindowProxyAnimationGeometry::framesApproximatelyMatch(*frame, target, settledTolerance))
            co_return true;
    }
    co_return false;
}

Pause sleepPause(Scheduler &scheduler, std::uint64_t nanoseconds, std::stop_token token)
{
    // The lambda is no coroutine itself: it passes its captures by value to sleepOnce(), whose
    // coroutine keeps its own copies and so does not depend on the closure staying alive.
    return [scheduler = &scheduler, nanoseconds, token] { return sleepOnce(scheduler, nanoseconds, token); };
}

} // namespace Vorazar::WindowFrameSettlement
