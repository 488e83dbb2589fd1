/*
 * Lets display refreshes, an optional poll and a timeout compete to end one wait. wait() stores
 * the callbacks, starts these sources and suspends; displayed() and polled() test the content, and
 * the first event to decide goes through finish(), which takes the sources down and resumes the
 * waiter. With the continuation gone, a later finish() does nothing.
 */
#include "Core/Overlays/WindowAnimationPresentationBarrier.h"

#include "Core/Overlays/OverlayPanel.h"
#include "Platform/DisplayLink.h"
#include "Platform/OverlayWindows.h"

namespace Vorazar {

WindowAnimationPresentationBarrier::WindowAnimationPresentationBarrier(Scheduler &scheduler, double limit)
    : m_scheduler(scheduler)
    , m_limit(limit)
{
}

WindowAnimationPresentationBarrier::~WindowAnimationPresentationBarrier() { finish(false); }

QCoro::Task<bool> WindowAnimationPresentationBarrier::wait(OverlayPanel &panel, std::function<bool()> isCurrent,
                                                           std::function<bool()> hasPresentation, std::stop_token token)
{
    if (token.stop_requested() || !isCurrent || !isCurrent())
        co_return false;
    // Already shown, by the server's own word: no refresh to wait for.
    if (hasPresentation && hasPresentation() && panel.presentationIsConfirmed())
        co_return true;

    Completion<bool> done;
    m_continuation = done;
    m_panel = &panel;
    m_isCurrent = std::move(isCurrent);
    m_hasPresentation = std::move(hasPresentation);
    m_link = panel.overlayWindows().displayLink(panel.frame());
    m_link->start([this](Platform::DisplayRefresh refresh) { displayed(refresh); });
    // The limit becomes an absolute deadline in nanoseconds: 0.4 s adds 400,000,000 to the present
    // reading.
    m_timeout =
        m_scheduler.atContinuousNanoseconds(m_scheduler.continuousNanoseconds() + std::int64_t(m_limit * 1e9), [this] {
            // Emptied first, so that finish() does not cancel the timer that is just firing.
            m_timeout = {};
            finish(false);
        });
    m_pollSeconds = panel.presentationPollSeconds();
    if (m_pollSeconds > 0)
        m_poll = m_scheduler.after(m_pollSeconds, [this] { polled(); });

    const std::optional<bool> result = co_await done.wait(token);
    if (!result) {
        finish(false); // the caller's token stopped: this barrier is still alive, its caller waits
        co_return false;
    }
    co_return *result;
}

void WindowAnimationPresentationBarrier::displayed(const Platform::DisplayRefresh &refresh)
{
    if (!m_isCurrent || !m_isCurrent()) {
        finish(false);
        return;
    }
    const bool present = m_hasPresentation && m_hasPresentation();
    // A confirmation passes on this very refresh. Without one the fence decides, and it needs a
    // later refresh than the first that saw the content.
    if ((present && confirmed()) || m_fence.observe(refresh.timestamp, refresh.targetTimestamp, present))
        finish(true);
}

void WindowAnimationPresentationBarrier::polled()
{
    m_poll = {};
    if (!m_continuation)
        return;
    if (!m_isCurrent || !m_isCurrent()) {
        finish(false);
        return;
    }
    // A poll has no refresh times to give the fence, so it leaves the fence untouched.
    if (m_hasPresentation && m_hasPresentation() && confirmed()) {
        finish(true);
        return;
    }
    m_poll = m_scheduler.after(m_pollSeconds, [this] { polled(); });
}

bool WindowAnimationPresentationBarrier::confirmed() const { return m_panel && m_panel->presentationIsConfirmed(); }

void WindowAnimationPresentationBarrier::finish(bool result)
{
    if (!m_continuation)
        return;
    // Moved to a local and cleared before it is resolved: the waiter may resume inside resolve()
    // and destroy this barrier, so no member is touched after that call.
    auto continuation = std::move(*m_continuation);
    m_continuation.reset();
    m_link.reset();
    m_scheduler.cancel(m_timeout);
    m_timeout = {};
    m_scheduler.cancel(m_poll);
    m_poll = {};
    m_panel = nullptr;
    m_isCurrent = nullptr;
    m_hasPresentation = nullptr;
    continuation.resolve(result);
}

} // namespace Vorazar
