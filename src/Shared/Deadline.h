#pragma once

#include "Shared/Cancellation.h"
#include "Shared/Scheduler.h"

#include <QString>

#include <coroutine>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace Vorazar {

// How a deadline race ended: the operation's value or error, or nothing because the timeout
// came first or the caller's token stopped first.
enum class DeadlineEnd {
    value,
    error,
    timedOut,
    cancelled,
};
QString toString(DeadlineEnd end);

// Error type of an operation that cannot fail.
struct NoError {
    bool operator==(const NoError &) const = default;
};

template <typename T, typename E = NoError>
class DeadlineOutcome {
public:
    using Result = std::expected<T, E>;

    static DeadlineOutcome finished(Result result)
    {
        const auto end = result.has_value() ? DeadlineEnd::value : DeadlineEnd::error;
        return DeadlineOutcome(end, std::move(result));
    }
    static DeadlineOutcome timedOut() { return DeadlineOutcome(DeadlineEnd::timedOut, std::nullopt); }
    static DeadlineOutcome cancelled() { return DeadlineOutcome(DeadlineEnd::cancelled, std::nullopt); }

    DeadlineEnd end() const { return m_end; }
    bool hasValue() const { return m_end == DeadlineEnd::value; }
    bool hasError() const { return m_end == DeadlineEnd::error; }
    bool isTimedOut() const { return m_end == DeadlineEnd::timedOut; }
    bool isCancelled() const { return m_end == DeadlineEnd::cancelled; }
    // Timed out or cancelled: the caller treats both as a missed deadline.
    bool missed() const { return !m_result.has_value(); }

    // Only when hasValue() / hasError().
    template <typename U = T>
    requires(!std::is_void_v<U>) U &value() { return **m_result; }
    template <typename U = T>
    requires(!std::is_void_v<U>) const U &value() const { return **m_result; }
    const E &error() const { return m_result->error(); }

    // The operation's result, absent when the deadline was missed.
    const std::optional<Result> &result() const & { return m_result; }
    std::optional<Result> result() && { return std::move(m_result); }

    bool operator==(const DeadlineOutcome &) const = default;

private:
    DeadlineOutcome(DeadlineEnd end, std::optional<Result> result)
        : m_end(end)
        , m_result(std::move(result))
    {
    }

    DeadlineEnd m_end;
    std::optional<Result> m_result;
};

namespace DeadlineDetail {

template <typename A>
struct AwaitResult {
    using type = std::remove_cvref_t<decltype(std::declval<A &>().await_resume())>;
};
template <typename A>
requires requires(A &a) { a.operator co_await(); }
struct AwaitResult<A> {
    using type = std::remove_cvref_t<decltype(std::declval<A &>().operator co_await().await_resume())>;
};

template <typename R>
struct Split {
    using Value = R;
    using Error = NoError;
};
template <typename V, typename E>
struct Split<std::expected<V, E>> {
    using Value = V;
    using Error = E;
};

template <typename Operation>
decltype(auto) start(Operation &operation, std::stop_token token)
{
    if constexpr (std::is_invocable_v<Operation &, std::stop_token>)
        return std::invoke(operation, std::move(token));
    else
        return std::invoke(operation);
}

template <typename A>
concept AwaitableValue = requires(A &a)
{
    a.await_resume();
}
|| requires(A &a) { a.operator co_await(); };

template <typename Operation>
concept Startable = std::is_invocable_v<Operation &, std::stop_token> || std::is_invocable_v<Operation &>;

template <typename Operation>
using OperationResult =
    typename AwaitResult<std::remove_cvref_t<decltype(start(std::declval<Operation &>(), std::stop_token()))>>::type;

// The state of one race, owned by the waiting caller. The timer, the caller's stop callback and
// the operation's driver hold it weakly, so whatever ends after the race finds nothing to touch.
template <typename T, typename E>
class Race {
public:
    using Outcome = DeadlineOutcome<T, E>;

    explicit Race(Scheduler &scheduler)
        : m_scheduler(scheduler)
    {
    }
    Race(const Race &) = delete;
    Race &operator=(const Race &) = delete;

    std::stop_token operationToken() const { return m_operationStop.get_token(); }
    void setTimer(TimerId id) { m_timer = id; }

    // The single resolver: the first outcome wins, later ones are dropped.
    void finish(Outcome outcome)
    {
        if (m_decided)
            return;
        m_decided = true;
        m_scheduler.cancel(m_timer);
        // A missed deadline stops the operation; one that observes its token may end at once,
        // and its outcome is dropped above.
        if (outcome.missed())
            m_operationStop.request_stop();
        m_outcome.emplace(std::move(outcome));
        if (m_waiter)
            std::exchange(m_waiter, {}).resume();
    }

    struct Awaiter {
        Race &race;
        bool await_ready() const noexcept { return race.m_outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { race.m_waiter = handle; }
        Outcome await_resume() { return std::move(*race.m_outcome); }
    };
    Awaiter outcome() { return Awaiter{*this}; }

private:
    Scheduler &m_scheduler;
    std::stop_source m_operationStop;
    TimerId m_timer;
    std::coroutine_handle<> m_waiter;
    std::optional<Outcome> m_outcome;
    bool m_decided = false;
};

template <typename T, typename E>
void deliver(const std::weak_ptr<Race<T, E>> &race, std::expected<T, E> result)
{
    if (const auto state = race.lock())
        state->finish(DeadlineOutcome<T, E>::finished(std::move(result)));
}

// Runs the operation to its end, however late. The operation object lives in this frame, so
// captures of a coroutine lambda stay valid for as long as its task runs.
template <typename T, typename E, typename Operation>
QCoro::Task<> driveOperation(std::weak_ptr<Race<T, E>> race, Operation operation, std::stop_token token)
{
    using R = OperationResult<Operation>;
    auto awaitable = start(operation, std::move(token));
    if constexpr (std::is_void_v<R>) {
        co_await awaitable;
        deliver<T, E>(race, std::expected<T, E>());
    } else if constexpr (std::is_same_v<R, std::expected<T, E>>) {
        R result = co_await awaitable;
        deliver<T, E>(race, std::move(result));
    } else {
        R value = co_await awaitable;
        deliver<T, E>(race, std::expected<T, E>(std::in_place, std::move(value)));
    }
}

template <typename T, typename E, typename Operation>
QCoro::Task<DeadlineOutcome<T, E>> race(Scheduler &scheduler, std::optional<std::int64_t> timeout,
                                        std::stop_token cancellation, Operation operation)
{
    using Outcome = DeadlineOutcome<T, E>;
    if (cancellation.stop_requested())
        co_return Outcome::cancelled(); // the operation is not started

    const auto state = std::make_shared<Race<T, E>>(scheduler);
    const std::weak_ptr<Race<T, E>> weak = state;
    // Armed before the operation starts: a tie at the same instant goes to the timeout.
    if (timeout) {
        state->setTimer(scheduler.afterNanoseconds(std::uint64_t(*timeout), [weak] {
            if (const auto locked = weak.lock())
                locked->finish(Outcome::timedOut());
        }));
    }
    const auto registration = onCancellation(cancellation, [weak] {
        if (const auto locked = weak.lock())
            locked->finish(Outcome::cancelled());
    });
    driveOperation<T, E>(weak, std::move(operation), state->operationToken());
    auto outcome = co_await state->outcome();
    co_return outcome;
}

} // namespace DeadlineDetail

// A running race, awaited by name:
//
//   auto race = Deadline::run(m_scheduler, 0.25, token, [this, window](std::stop_token stop) {
//       return m_captures.image(window, stop);
//   });
//   const auto outcome = co_await race;
//
// Awaiting the temporary (co_await Deadline::run(...)) does not compile on purpose: GCC 12
// destroys a lambda or aggregate temporary inside a co_await expression twice, which corrupts
// any capture with a destructor (QString, shared_ptr, ...).
template <typename T, typename E>
class [[nodiscard]] DeadlineRace {
public:
    using Outcome = DeadlineOutcome<T, E>;

    explicit DeadlineRace(QCoro::Task<Outcome> task)
        : m_task(std::move(task))
    {
    }

    bool isReady() const { return m_task.isReady(); }

    auto operator co_await() &noexcept { return m_task.operator co_await(); }
    template <typename Self = DeadlineRace>
    auto operator co_await() &&noexcept
    {
        static_assert(!std::is_same_v<Self, Self>,
                      "Name the race first: auto race = Deadline::run(...); co_await race; (GCC 12 destroys "
                      "temporaries in a co_await expression twice)");
        return m_task.operator co_await();
    }

private:
    QCoro::Task<Outcome> m_task;
};

// Races an operation against a timeout on the scheduler and the caller's stop token, and ends in
// exactly one DeadlineOutcome: value, error, timedOut or cancelled.
//
// The operation is a callable taking a std::stop_token (or nothing) and returning an awaitable,
// usually a QCoro::Task. Its result gives the outcome's types: std::expected<T, E> gives T and E,
// any other result X gives T = X with E = NoError. It is called at once, unless the caller's
// token is already stopped. On a timeout or cancellation its token is stopped; whenever it ends
// after that, its result is dropped. The callable is kept alive until its task ends.
//
// The timeout follows the scheduler's rules (NaN or negative: 0, the next turn; +inf: none). A
// timeout and a result due at the same instant end as timedOut. The scheduler must outlive the
// race, and the operation's task must guard its own captures of `this` as every coroutine does.
namespace Deadline {

// A callable taking a std::stop_token (or nothing) that returns something to co_await.
template <typename F>
concept Operation = DeadlineDetail::Startable<F> && DeadlineDetail::AwaitableValue<
    std::remove_cvref_t<decltype(DeadlineDetail::start(std::declval<F &>(), std::stop_token()))>>;

template <typename F>
using ValueType = typename DeadlineDetail::Split<DeadlineDetail::OperationResult<F>>::Value;
template <typename F>
using ErrorType = typename DeadlineDetail::Split<DeadlineDetail::OperationResult<F>>::Error;

template <Deadline::Operation F>
DeadlineRace<ValueType<F>, ErrorType<F>> run(Scheduler &scheduler, double timeoutSeconds, std::stop_token cancellation,
                                             F operation)
{
    return DeadlineRace<ValueType<F>, ErrorType<F>>(DeadlineDetail::race<ValueType<F>, ErrorType<F>>(
        scheduler, Scheduler::delayNanoseconds(timeoutSeconds), std::move(cancellation), std::move(operation)));
}

// The timeout in whole nanoseconds.
template <Deadline::Operation F>
DeadlineRace<ValueType<F>, ErrorType<F>> runNanoseconds(Scheduler &scheduler, std::uint64_t timeoutNanoseconds,
                                                        std::stop_token cancellation, F operation)
{
    return DeadlineRace<ValueType<F>, ErrorType<F>>(DeadlineDetail::race<ValueType<F>, ErrorType<F>>(
        scheduler, Scheduler::delayFromNanoseconds(timeoutNanoseconds), std::move(cancellation), std::move(operation)));
}

} // namespace Deadline

} // namespace Vorazar
