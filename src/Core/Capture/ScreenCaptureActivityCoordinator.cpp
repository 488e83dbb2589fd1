/*
 * Holds back thumbnail waiters while animation captures are active. Each waiter sits in a shared
 * table under its own number and is answered by the end of the last animation capture, its
 * time-out, its caller's stop token or the coordinator's destruction. Whichever comes first takes
 * the waiter out of the table, so later ones find nothing to answer.
 */
#include "Core/Capture/ScreenCaptureActivityCoordinator.h"

#include <algorithm>

namespace Vorazar {

ScreenCaptureActivityCoordinator::ScreenCaptureActivityCoordinator(Scheduler &scheduler)
    : ScreenCaptureActivityCoordinator(
        [&scheduler](std::stop_token token) { return scheduler.sleep(defaultThumbnailWaitSeconds, std::move(token)); })
{
}

ScreenCaptureActivityCoordinator::ScreenCaptureActivityCoordinator(ThumbnailWaitTimeout thumbnailWaitTimeout)
    : m_state(std::make_shared<State>())
{
    m_state->thumbnailWaitTimeout = std::move(thumbnailWaitTimeout);
}

ScreenCaptureActivityCoordinator::~ScreenCaptureActivityCoordinator()
{
    // Waiters still suspended give up; their time-outs end without calling back.
    auto waiters = std::exchange(m_state->thumbnailWaiters, {});
    for (auto &[id, waiter] : waiters) {
        waiter.timeout.request_stop();
        waiter.continuation.resolve(false);
    }
}

void ScreenCaptureActivityCoordinator::State::finishAnimationCapture()
{
    // The count never drops below zero. With two captures active, the first to end leaves 1 and
    // releases nobody; the second leaves 0 and releases every waiter.
    activeAnimationCaptures = std::max(0, activeAnimationCaptures - 1);
    if (activeAnimationCaptures != 0 || thumbnailWaiters.empty())
        return;
    // Taken out first: a released capture may start or wait for another capture meanwhile.
    auto released = std::exchange(thumbnailWaiters, {});
    for (auto &[id, waiter] : released) {
        waiter.timeout.request_stop();
        waiter.continuation.resolve(true);
    }
}

void ScreenCaptureActivityCoordinator::State::finishThumbnailWait(std::uint64_t id, bool permitted)
{
    const auto it = thumbnailWaiters.find(id);
    if (it == thumbnailWaiters.end())
        return;
    ThumbnailWaiter waiter = std::move(it->second);
    // Erased before the answer is given, since the resumed caller may use this table again.
    thumbnailWaiters.erase(it);
    waiter.timeout.request_stop();
    waiter.continuation.resolve(permitted);
}

QCoro::Task<bool> ScreenCaptureActivityCoordinator::waitForIdle(std::stop_token token)
{
    // This copy keeps the state alive across the wait, even if the coordinator is destroyed
    // meanwhile.
    const auto state = m_state;
    // Numbers are not reused, so a late time-out cannot end a newer wait.
    const std::uint64_t id = ++state->lastWaiterID;
    ThumbnailWaiter waiter;
    // Copied before the waiter is moved into the table; both copies share one result, so resolving
    // the stored one wakes this coroutine.
    const Completion<bool> answer = waiter.continuation;
    const auto timeoutToken = waiter.timeout.get_token();
    // Registered before anything can suspend: the count read by the caller still holds.
    state->thumbnailWaiters.emplace(id, std::move(waiter));
    runTimeout(state, id, state->thumbnailWaitTimeout, timeoutToken);

    // An empty result means the token stopped; a value means the waiter was resolved, true for
    // released and false for given up.
    const std::optional<bool> permitted = co_await answer.wait(token);
    if (!permitted) {
        // The waiting task was cancelled: leave at once and drop the time-out.
        state->finishThumbnailWait(id, false);
        co_return false;
    }
    co_return *permitted;
}

QCoro::Task<> ScreenCaptureActivityCoordinator::runTimeout(std::weak_ptr<State> state, std::uint64_t id,
                                                           ThumbnailWaitTimeout timeout, std::stop_token stop)
{
    auto wait = timeout(std::move(stop));
    const SleepResult result = co_await wait;
    // A stopped time-out belongs to a waiter that has already been taken out, so there is nothing
    // left to finish.
    if (result == SleepResult::cancelled)
        co_return;
    // Does nothing when the state is gone by the time the time-out passes.
    if (const auto locked = state.lock())
        locked->finishThumbnailWait(id, false);
}

} // namespace Vorazar
