#pragma once

#include <coroutine>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

namespace Vorazar {

// A one-shot result that any number of coroutines can co_await. It resolves exactly once: the
// first resolve() wins and resumes every waiter in arrival order, later ones return false and
// change nothing. Awaiting a resolved completion returns at once.
//
// A Completion is a handle: copies share one state, and a suspended waiter keeps that state
// alive, so the producer and the waiters may go away in any order. Main thread only.
//
//   Completion<bool> finished;
//   bool ok = co_await finished;                       // waits for resolve(...)
//   std::optional<bool> r = co_await finished.wait(token); // nothing when token stopped first
template <typename T = void>
class Completion {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct Waiter {
        std::uint64_t id;
        std::coroutine_handle<> handle;
    };

    struct State {
        std::optional<Stored> result;
        std::deque<Waiter> waiters;
        std::uint64_t lastWaiter = 0;
    };

public:
    Completion()
        : m_state(std::make_shared<State>())
    {
    }

    // True when this call resolved the completion; false when it was resolved already.
    bool resolve(Stored value) requires(!std::is_void_v<T>) { return finish(std::move(value)); }
    bool resolve() requires std::is_void_v<T> { return finish(Stored{}); }

    bool isResolved() const { return m_state->result.has_value(); }
    std::optional<Stored> result() const requires(!std::is_void_v<T>) { return m_state->result; }
    std::size_t waiterCount() const { return m_state->waiters.size(); }

    template <bool Cancellable>
    class Awaiter {
    public:
        Awaiter(std::shared_ptr<State> state, std::stop_token token)
            : m_state(std::move(state))
            , m_token(std::move(token))
        {
        }
        // GCC 12 copies an awaiter into the coroutine frame before using it: copies are only
        // ever made before the wait starts, so only the request is copied.
        Awaiter(const Awaiter &other)
            : m_state(other.m_state)
            , m_token(other.m_token)
        {
        }
        Awaiter &operator=(const Awaiter &) = delete;

        ~Awaiter()
        {
            if (m_id != 0 && !m_resumed)
                removeWaiter(); // the waiting frame was destroyed without being resumed
        }

        bool await_ready() const noexcept { return m_state->result.has_value() || m_token.stop_requested(); }

        bool await_suspend(std::coroutine_handle<> handle)
        {
            m_id = ++m_state->lastWaiter;
            m_state->waiters.push_back(Waiter{m_id, handle});
            if (m_token.stop_possible())
                m_stop.emplace(m_token, OnStop{this}); // runs at once if stopped meanwhile
            m_suspended = !m_cancelled;
            return m_suspended;
        }

        auto await_resume()
        {
            m_resumed = true;
            const bool cancelled = m_cancelled || !m_state->result;
            if constexpr (Cancellable) {
                if constexpr (std::is_void_v<T>)
                    return !cancelled;
                else
                    return cancelled ? std::optional<T>() : std::optional<T>(*m_state->result);
            } else if constexpr (!std::is_void_v<T>) {
                return T(*m_state->result);
            }
        }

    private:
        struct OnStop {
            Awaiter *self;
            void operator()() const { self->stopped(); }
        };

        void stopped()
        {
            // Once resolved, the resolver resumes every waiter still listed, this one included.
            if (m_state->result || !removeWaiter())
                return;
            m_cancelled = true;
            m_resumed = true;
            // Resuming may destroy this awaiter and the stop callback running us: touch nothing after.
            if (m_suspended)
                m_handle.resume();
        }

        bool removeWaiter()
        {
            auto &waiters = m_state->waiters;
            for (auto it = waiters.begin(); it != waiters.end(); ++it) {
                if (it->id == m_id) {
                    m_handle = it->handle;
                    waiters.erase(it);
                    return true;
                }
            }
            return false;
        }

        std::shared_ptr<State> m_state;
        std::stop_token m_token;
        std::optional<std::stop_callback<OnStop>> m_stop;
        std::coroutine_handle<> m_handle;
        std::uint64_t m_id = 0;
        bool m_suspended = false;
        bool m_cancelled = false;
        bool m_resumed = false;
    };

    // co_await completion: the value (nothing for void) once resolved.
    Awaiter<false> operator co_await() const { return Awaiter<false>(m_state, {}); }
    // co_await completion.wait(token): the value as an optional (a bool for void), empty (false)
    // when the token stopped before it resolved; a value already there wins over a stopped token.
    // Stopping one waiter leaves the completion and the other waiters alone.
    Awaiter<true> wait(std::stop_token token) const { return Awaiter<true>(m_state, std::move(token)); }

private:
    bool finish(Stored value)
    {
        const auto state = m_state; // a resumed waiter may drop this handle
        if (state->result)
            return false;
        state->result.emplace(std::move(value));
        // One at a time: a resumed waiter may stop or add others meanwhile.
        while (!state->waiters.empty()) {
            const auto handle = state->waiters.front().handle;
            state->waiters.pop_front();
            handle.resume();
        }
        return true;
    }

    std::shared_ptr<State> m_state;
};

} // namespace Vorazar
