#include "Features/TilingAnimation/WindowTilingInterruptionSequence.h"

#include "Shared/Scheduler.h"

namespace Vorazar::WindowTilingInterruptionSequence {

QCoro::Task<bool> waitForPredecessor(Scheduler &scheduler, std::optional<Completion<>> predecessor,
                                     std::function<bool()> isCurrent, std::stop_token token)
{
    Scheduler *const clock = &scheduler;
    if (predecessor)
        co_await *predecessor;
    // Not tied to the caller's token: a stopped caller still waits out the frame.
    co_await clock->sleepNanoseconds(displayFrameNanoseconds);
    co_return !token.stop_requested() && isCurrent();
}

} // namespace Vorazar::WindowTilingInterruptionSequence
