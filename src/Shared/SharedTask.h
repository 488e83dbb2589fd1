#pragma once

#include "Shared/Completion.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace Vorazar {

// One running coroutine that any number of callers await. It starts at once, runs to its end
// whether or not anyone still waits, and delivers its one result to every waiter (copies of T).
// It has a stop source of its own: cancel() stops the token the coroutine was given; the
// coroutine decides what a stop means and still ends with a result. Copies share one task.
// Main thread only.
//
//   auto task = SharedTask<int>::start([this](std::stop_token stop) { return compute(stop); });
//   int value = co_await task;                       // every waiter gets the same value
//   std::optional<int> v = co_await task.wait(token); // nothing when token stopped first
template <typename T>
class SharedTask {
    static_assert(!std::is_void_v<T>, "SharedTask needs a result type");

    struct State {
        std::stop_source stop;
        Completion<T> done;
    };

public:
    // `start` is called at once with the task's stop token and returns an awaitable of T,
    // usually a QCoro::Task<T>. It is kept alive until that awaitable has ended.
    template <typename Start>
    static SharedTask start(Start start)
    {
        SharedTask task;
        drive(task.m_state->done, std::move(start), task.m_state->stop.get_token());
        return task;
    }

    // A task that has already ended with the value.
    static SharedTask finished(T value)
    {
        SharedTask task;
        task.m_state->done.resolve(std::move(value));
        return task;
    }

    void cancel() { m_state->stop.request_stop(); }
    bool isCancelled() const { return m_state->stop.stop_requested(); }
    bool isFinished() const { return m_state->done.isResolved(); }
    std::optional<T> result() const { return m_state->done.result(); }
    std::size_t waiterCount() const { return m_state->done.waiterCount(); }

    // co_await task: its result once it ends.
    auto operator co_await() const { return m_state->done.operator co_await(); }
    // Its result, or nothing when the token stops first; the task itself runs on.
    auto wait(std::stop_token token) const { return m_state->done.wait(std::move(token)); }

    // Same task.
    bool operator==(const SharedTask &other) const { return m_state == other.m_state; }

private:
    SharedTask()
        : m_state(std::make_shared<State>())
    {
    }

    // The completion is a handle of its own, so the task may end after every SharedTask is gone.
    template <typename Start>
    static QCoro::Task<> drive(Completion<T> done, Start start, std::stop_token token)
    {
        auto awaitable = start(std::move(token));
        T value = co_await awaitable;
        done.resolve(std::move(value));
    }

    std::shared_ptr<State> m_state;
};

} // namespace Vorazar
