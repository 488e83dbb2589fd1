/*
 * Runs a coroutine that sleeps, asks the host to read the permission again and ends once access is
 * granted, no longer awaited or stopped; a generation number tells it whether the task slot is
 * still its own.
 */
#include "Features/Onboarding/OnboardingAccessWatch.h"

#include <utility>

namespace Vorazar {

OnboardingAccessWatch::OnboardingAccessWatch(Host &host, Sleep sleep)
    : m_host(host)
    , m_sleep(std::move(sleep))
{
}

void OnboardingAccessWatch::start()
{
    if (m_task.hasTask() || !m_host.shouldWatchForAccess())
        return;
    const std::stop_token token = m_task.replace();
    ++m_generation;
    loop(this, m_alive, token);
}

QCoro::Task<> OnboardingAccessWatch::loop(OnboardingAccessWatch *self, Lifetime::Token alive, std::stop_token token)
{
    if (alive.expired())
        co_return;
    const auto generation = self->m_generation;
    // A copy in the coroutine frame stays usable if the watch is destroyed during a sleep.
    const Sleep sleep = self->m_sleep;
    while (!token.stop_requested()) {
        co_await sleep(pollInterval, token);
        if (token.stop_requested() || alive.expired())
            co_return;
        if (!self->m_host.shouldWatchForAccess() || self->m_host.isLeavingPractice())
            break;
        // A changed flag reaches the host through its subscription.
        self->m_host.refreshAccess();
        // refreshAccess() may run host code that stops or destroys the watch, so self is not
        // touched until both are checked.
        if (token.stop_requested() || alive.expired())
            co_return;
        if (self->m_host.accessGranted()) {
            self->m_host.accessGrantedWhileWatching();
            break;
        }
    }
    if (!alive.expired() && !token.stop_requested() && self->m_generation == generation)
        self->m_task.clear(); // a later watch may start a new loop
}

} // namespace Vorazar
