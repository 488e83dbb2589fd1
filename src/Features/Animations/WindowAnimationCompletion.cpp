#include "Features/Animations/WindowAnimationCompletion.h"

namespace Vorazar {

WindowAnimationCompletion::WindowAnimationCompletion(Scheduler &scheduler)
    : m_scheduler(scheduler)
{
}

WindowAnimationCompletion::~WindowAnimationCompletion() { m_scheduler.cancel(m_stop); }

QCoro::Task<bool> WindowAnimationCompletion::value(std::stop_token token)
{
    // A copy of the handle: the waiter keeps the shared state even if this object goes away.
    Completion<bool> completion = m_completion;
    if (token.stop_requested()) {
        completion.resolve(false);
        co_return false;
    }
    const std::optional<bool> result = co_await completion.wait(token);
    if (!result) {
        completion.resolve(false); // releases every other waiter with false
        co_return false;
    }
    co_return *result;
}

void WindowAnimationCompletion::cancel() { finish(false); }

void WindowAnimationCompletion::animationDidStop(bool finished)
{
    if (m_stop.isValid())
        return;
    m_stop = m_scheduler.after(0, [this, finished] {
        m_stop = {};
        finish(finished);
    });
}

void WindowAnimationCompletion::finish(bool finished) { m_completion.resolve(finished); }

} // namespace Vorazar
