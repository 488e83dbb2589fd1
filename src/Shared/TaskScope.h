#pragma once

#include "Shared/Completion.h"

#include <QCoro/QCoroTask>

#include <cstddef>
#include <memory>
#include <stop_token>
#include <utility>

namespace Vorazar {

// The coroutines a service runs for itself. Each gets the scope's stop token and hands it to
// every sleep and wait it makes. stop() stops the token: every such wait ends cancelled at once,
// inside the call, so a task written that way has ended (or stands at its next check of the
// token) when stop() returns, and no coroutine is left sleeping on a service that is gone.
// Tasks still running after stop() (waiting on something that takes no token) are counted and
// can be awaited with finished(). The scope stops when it goes. Main thread only.
//
//   TaskScope m_tasks;                                   // a member, after what the tasks use
//   m_tasks.spawn([this](std::stop_token stop) { return poll(stop); });
//   void stop() { m_tasks.stop(); }                      // the polls end here
class TaskScope {
public:
    TaskScope() = default;
    ~TaskScope() { stop(); }
    TaskScope(const TaskScope &) = delete;
    TaskScope &operator=(const TaskScope &) = delete;

    // Calls start(token) at once and runs the awaitable it returns to its end. After stop() the
    // token is already stopped: the task starts and should end at its first wait.
    template <typename Start>
    void spawn(Start start)
    {
        ++m_state->running;
        drive(m_state, start(m_state->stop.get_token()));
    }

    // Stops every task's token; safe to call again.
    void stop()
    {
        m_state->stop.request_stop();
        m_state->finishIfIdle();
    }

    bool isStopped() const { return m_state->stop.stop_requested(); }
    std::stop_token token() const { return m_state->stop.get_token(); }
    // Tasks begun and not yet ended.
    std::size_t runningCount() const { return m_state->running; }

    // Ends once the scope is stopped and every task has ended (at once when that is so already).
    // Awaiting it keeps the scope's state, not the scope, alive.
    auto finished() const { return m_state->finished.operator co_await(); }

private:
    struct State {
        std::stop_source stop;
        std::size_t running = 0;
        Completion<> finished;

        void finishIfIdle()
        {
            if (running == 0 && stop.stop_requested())
                finished.resolve();
        }
    };

    template <typename Awaitable>
    static QCoro::Task<> drive(std::shared_ptr<State> state, Awaitable awaitable)
    {
        co_await awaitable;
        --state->running;
        state->finishIfIdle();
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace Vorazar
