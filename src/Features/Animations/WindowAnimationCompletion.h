#pragma once

#include "Shared/Completion.h"
#include "Shared/Scheduler.h"

#include <QCoro/QCoroTask>

#include <stop_token>

namespace Vorazar {

// The end of an animation as a value any number of coroutines can await: true when the
// animation ran to its end, false when it was removed early or a wait was cancelled. The first
// resolution holds for good; cancelling any one waiter resolves it false for all of them.
// Main thread only.
class WindowAnimationCompletion {
public:
    explicit WindowAnimationCompletion(Scheduler &scheduler);
    ~WindowAnimationCompletion();
    WindowAnimationCompletion(const WindowAnimationCompletion &) = delete;
    WindowAnimationCompletion &operator=(const WindowAnimationCompletion &) = delete;

    // Waits for the resolution; false at once from a stopped token.
    QCoro::Task<bool> value(std::stop_token token = {});
    // Resolves with false: the animation was removed, frozen, redirected or its stage closed.
    void cancel();
    // The animation's end, with whether it finished; resolves one turn later.
    void animationDidStop(bool finished);

    bool isResolved() const { return m_completion.isResolved(); }
    std::optional<bool> result() const { return m_completion.result(); }

private:
    void finish(bool finished);

    Scheduler &m_scheduler;
    Completion<bool> m_completion;
    TimerId m_stop;
};

} // namespace Vorazar
