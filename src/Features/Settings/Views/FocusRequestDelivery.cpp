/*
 * Coroutine that asks for focus again and again until a check finds it there. The check comes only
 * after a sleep, so focus gained at once is still reported one interval later.
 */
#include "Features/Settings/Views/FocusRequestDelivery.h"

#include "Shared/Scheduler.h"

namespace Vorazar::FocusRequestDelivery {

namespace {
constexpr std::uint64_t attemptIntervalNanoseconds = 16'000'000;
}

QCoro::Task<bool> deliver(Scheduler &scheduler, int attempts, std::function<void()> focus,
                          std::function<bool()> hasFocus, std::stop_token token)
{
    // With zero attempts the answer is false and focus is never called.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (token.stop_requested())
            co_return false;
        focus();
        // A sleep that ends early is no reason to give up; the token decides.
        auto sleeping = scheduler.sleepNanoseconds(attemptIntervalNanoseconds, token);
        co_await sleeping;
        if (token.stop_requested())
            co_return false;
        if (hasFocus())
            co_return true;
    }
    co_return false;
}

} // namespace Vorazar::FocusRequestDelivery
