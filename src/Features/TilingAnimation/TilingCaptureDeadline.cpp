/*
 * Races a capture against a time-out and the caller's stop token, and resolves one waiting
 * coroutine with whatever comes first. All three paths end in State::finish, which settles the
 * result once and stops the others. The helper coroutines hold the state weakly, so a late result
 * finds nothing to touch once the state is gone.
 */
#include "Features/TilingAnimation/TilingCaptureDeadline.h"

#include "Shared/Cancellation.h"
#include "Shared/Scheduler.h"

#include <utility>

namespace Vorazar {

TilingCaptureDeadline::TilingCaptureDeadline(Scheduler &scheduler, double limit)
    : m_scheduler(scheduler)
    , m_limit(limit)
{
}

TilingCaptureDeadline::~TilingCaptureDeadline()
{
    m_state->capture.request_stop();
    m_state->timeout.request_stop();
}

void TilingCaptureDeadline::State::finish(WindowTilingCaptureValue value)
{
    if (finished)
        return;
    // Set before the stops, because request_stop runs its callbacks on the spot and one of them
    // could lead back into finish.
    finished = true;
    capture.request_stop();
    timeout.request_stop();
    if (auto waiting = std::exchange(continuation, std::nullopt))
        waiting->resolve(std::move(value));
}

void TilingCaptureDeadline::finish(WindowTilingCaptureValue value) { m_state->finish(std::move(value)); }

QCoro::Task<> TilingCaptureDeadline::runCapture(std::weak_ptr<State> state, Operation operation, std::stop_token stop)
{
    auto running = operation(stop);
    WindowTilingCaptureOutcome outcome = co_await running;
    if (const auto alive = state.lock())
        alive->finish(std::move(outcome));
}

QCoro::Task<> TilingCaptureDeadline::runTimeout(std::weak_ptr<State> state, Scheduler *scheduler, double limit,
                                                std::stop_token stop)
{
    auto sleeping = scheduler->sleep(limit, stop);
    if (co_await sleeping == SleepResult::cancelled)
        co_return;
    if (const auto alive = state.lock())
        alive->finish(std::nullopt);
}

QCoro::Task<WindowTilingCaptureValue> TilingCaptureDeadline::run(Operation operation, std::stop_token cancellation)
{
    const std::shared_ptr<State> state = m_state;
    // A second run, or a run after finish, returns nothing without starting the operation.
    if (state->finished || state->continuation)
        co_return std::nullopt;
    Completion<WindowTilingCaptureValue> delivered;
    state->continuation = delivered;
    // The stop callback may run anywhere inside a caller's request_stop: deliver on a later turn.
    Scheduler *scheduler = &m_scheduler;
    const std::weak_ptr<State> weak = state;
    const CancellationRegistration registration(cancellation, [scheduler, weak] {
        scheduler->after(0, [weak] {
            if (const auto alive = weak.lock())
                alive->finish(std::nullopt);
        });
    });
    runTimeout(weak, scheduler, m_limit, state->timeout.get_token());
    // If the time-out has already finished the state, the operation is not started at all.
    if (!state->finished)
        runCapture(weak, std::move(operation), state->capture.get_token());
    co_return co_await delivered;
}

} // namespace Vorazar
