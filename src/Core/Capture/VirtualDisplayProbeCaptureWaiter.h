#pragma once

#include "Shared/Cancellation.h"
#include "Shared/Completion.h"
#include "Shared/Scheduler.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

// Runs one capture against a time-out and delivers exactly one result: the capture's value, or
// nothing at the time-out or when the waiting task is cancelled. Whichever comes first decides;
// the later ones find the result taken and are ignored. Single use: a second wait returns nothing
// at once. Main thread only.
template <typename T>
class VirtualDisplayProbeCaptureWaiter {
public:
    // Gets a stop token that is stopped once the waiter no longer wants the value.
    using Capture = std::function<QCoro::Task<std::optional<T>>(std::stop_token)>;
    // Ends true when the time is up, false when stopped first.
    using Timeout = std::function<QCoro::Task<bool>(std::stop_token)>;

    static constexpr double defaultTimeoutSeconds = 3.0;

    // 3 s on the continuous clock, which keeps counting while the system sleeps.
    static Timeout defaultTimeout(Scheduler &scheduler)
    {
        return [&scheduler](std::stop_token token) -> QCoro::Task<bool> {
            return sleepUntil(scheduler,
                              scheduler.continuousNanoseconds() + std::int64_t(defaultTimeoutSeconds * 1'000'000'000),
                              std::move(token));
        };
    }

    VirtualDisplayProbeCaptureWaiter() = default;
    ~VirtualDisplayProbeCaptureWaiter()
    {
        // The two tasks hold the state weakly: they stop here and deliver nothing.
        if (m_state) {
            m_state->capture.request_stop();
            m_state->timeout.request_stop();
        }
    }
    VirtualDisplayProbeCaptureWaiter(const VirtualDisplayProbeCaptureWaiter &) = delete;
    VirtualDisplayProbeCaptureWaiter &operator=(const VirtualDisplayProbeCaptureWaiter &) = delete;

    bool hasStarted() const { return m_hasStarted; }

    QCoro::Task<std::optional<T>> wait(Capture capture, Timeout timeout, std::stop_token token = {})
    {
        if (m_hasStarted)
            co_return std::nullopt;
        m_hasStarted = true;
        if (token.stop_requested())
            co_return std::nullopt;
        auto state = std::make_shared<State>();
        m_state = state;
        const CancellationRegistration cancelled(token, [state] { finish(*state, std::nullopt); });
        const std::weak_ptr<State> weak = state;
        runCapture(std::move(capture), weak, state->capture.get_token());
        runTimeout(std::move(timeout), weak, state->timeout.get_token());
        co_return co_await state->result;
    }

private:
    struct State {
        Completion<std::optional<T>> result;
        std::stop_source capture;
        std::stop_source timeout;
    };

    static QCoro::Task<bool> sleepUntil(Scheduler &scheduler, std::int64_t deadline, std::stop_token token)
    {
        co_return co_await scheduler.sleepUntilContinuousNanoseconds(deadline, std::move(token))
            == SleepResult::completed;
    }

    static QCoro::Task<> runCapture(Capture capture, std::weak_ptr<State> weak, std::stop_token token)
    {
        std::optional<T> value = co_await capture(token);
        if (const auto state = weak.lock())
            finish(*state, std::move(value));
    }

    static QCoro::Task<> runTimeout(Timeout timeout, std::weak_ptr<State> weak, std::stop_token token)
    {
        const bool timedOut = co_await timeout(token);
        if (!timedOut)
            co_return; // stopped once the capture finished first
        if (const auto state = weak.lock())
            finish(*state, std::nullopt);
    }

    static void finish(State &state, std::optional<T> value)
    {
        if (state.result.isResolved())
            return;
        state.capture.request_stop();
        state.timeout.request_stop();
        state.result.resolve(std::move(value));
    }

    bool m_hasStarted = false;
    std::shared_ptr<State> m_state;
};

} // namespace Vorazar
