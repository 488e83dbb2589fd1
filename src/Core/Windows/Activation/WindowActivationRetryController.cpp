/*
 * Runs a series of timed attempts as a coroutine that can be dropped at any suspension. The
 * controller holds the state by shared pointer and the coroutine only by weak pointer, so a run
 * may outlast the controller without keeping its state alive. A run counts as current while the
 * state exists, its own stop was not requested and the generation is the one it started with; it
 * checks this after each pause and after each attempt.
 */
#include "Core/Windows/Activation/WindowActivationRetryController.h"

#include "Shared/Scheduler.h"

namespace Vorazar {

struct WindowActivationRetryController::State {
    Pause pause;
    std::int64_t generation = 0;
    std::shared_ptr<WindowActivationRetryTask> task;
};

namespace {

// A free coroutine, not a coroutine lambda: its parameters are copied into the coroutine frame,
// while captures would live in a closure that may be gone by the time the sleep ends.
QCoro::Task<bool> sleepOn(Scheduler *scheduler, std::uint64_t nanoseconds, std::stop_token token)
{
    auto sleeping = scheduler->sleepNanoseconds(nanoseconds, std::move(token));
    const SleepResult result = co_await sleeping;
    co_return result == SleepResult::completed;
}

} // namespace

WindowActivationRetryController::WindowActivationRetryController(Pause pause)
    : m_state(std::make_shared<State>())
{
    m_state->pause = std::move(pause);
}

WindowActivationRetryController::~WindowActivationRetryController() { cancel(); }

WindowActivationRetryController::Pause WindowActivationRetryController::sleeping(Scheduler &scheduler)
{
    return [scheduler = &scheduler](std::uint64_t nanoseconds, std::stop_token token) {
        return sleepOn(scheduler, nanoseconds, std::move(token));
    };
}

std::int64_t WindowActivationRetryController::generation() const { return m_state->generation; }

std::shared_ptr<const WindowActivationRetryTask> WindowActivationRetryController::task() const { return m_state->task; }

void WindowActivationRetryController::cancel()
{
    // Raised even with no run pending: a caller that read generation 4 before this gets null from
    // retry(4, ...) afterwards.
    ++m_state->generation;
    // Dropped before the stop: a run resumed by the stop sees no task of its own.
    const auto task = std::exchange(m_state->task, nullptr);
    if (task)
        task->m_stop.request_stop();
}

std::shared_ptr<const WindowActivationRetryTask>
WindowActivationRetryController::retry(std::int64_t generation, QList<std::uint64_t> intervals, Attempt attempt,
                                       std::function<void()> didExhaust)
{
    // retry() itself leaves the generation alone, so a second call with the same one replaces the
    // first run through its stop request.
    if (generation != m_state->generation)
        return nullptr;
    if (const auto pending = std::exchange(m_state->task, nullptr))
        pending->m_stop.request_stop();
    // Stored before the run starts: a run that ends at once (no intervals, a pause that is
    // already over) clears it itself.
    auto task = std::make_shared<WindowActivationRetryTask>();
    m_state->task = task;
    // A QCoro task starts at once and runs on after the returned object is dropped. The pause is
    // passed by value so that the run owns its copy.
    run(m_state, task, generation, std::move(intervals), std::move(attempt), std::move(didExhaust), m_state->pause);
    return task;
}

QCoro::Task<> WindowActivationRetryController::run(std::weak_ptr<State> controller,
                                                   std::shared_ptr<WindowActivationRetryTask> task,
                                                   std::int64_t generation, QList<std::uint64_t> intervals,
                                                   Attempt attempt, std::function<void()> didExhaust, Pause pause)
{
    // The controller while this run is still its current one.
    auto current = [&]() -> std::shared_ptr<State> {
        auto state = controller.lock();
        if (!state || task->isCancelled() || state->generation != generation)
            return nullptr;
        return state;
    };
    auto finish = [&](const std::shared_ptr<State> &state) {
        task->m_finished = true;
        if (state && state->task == task)
            state->task = nullptr;
    };

    for (qsizetype i = 0; i < intervals.size(); ++i) {
        auto pausing = pause(intervals[i], task->m_stop.get_token());
        const bool paused = co_await pausing;
        // A pause that completed is not enough, since a cancel may have come before this run
        // resumed.
        if (!paused || !current()) {
            task->m_finished = true;
            co_return;
        }
        // The attempt may itself cancel, start another run or destroy the controller, hence the
        // second check below before its result counts.
        const bool done = attempt(int(i) + 1);
        const auto state = current();
        if (!state) {
            task->m_finished = true;
            co_return;
        }
        if (done) {
            finish(state);
            co_return;
        }
    }
    const auto state = current();
    if (!state) {
        task->m_finished = true;
        co_return;
    }
    // The run leaves the slot before the callback, which can therefore start a new run without
    // stopping this one. With no intervals this is reached inside retry(), before it returns.
    finish(state);
    didExhaust();
}

} // namespace Vorazar
