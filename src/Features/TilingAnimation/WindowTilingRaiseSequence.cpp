#include "Features/TilingAnimation/WindowTilingRaiseSequence.h"

#include "Features/TilingAnimation/WindowTilingInterruptionSequence.h"
#include "Shared/Scheduler.h"

namespace Vorazar::WindowTilingRaiseSequence {

QCoro::Task<bool> raiseBackToFront(Scheduler &scheduler, qsizetype count, std::function<bool()> isCurrent,
                                   std::function<void()> didAttemptOne,
                                   std::function<QCoro::Task<Platform::AXError>(qsizetype)> raiseOne,
                                   std::stop_token token)
{
    Scheduler *const clock = &scheduler;
    const auto current = [&] { return !token.stop_requested() && isCurrent(); };
    bool allRaised = true;
    for (qsizetype i = count - 1; i >= 0; --i) {
        if (!current())
            co_return false;
        Platform::AXError error = co_await raiseOne(i);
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
        if (error != Platform::AXError::success)
            allRaised = false;
    }
    co_return count > 0 ? allRaised : current();
}

} // namespace Vorazar::WindowTilingRaiseSequence
