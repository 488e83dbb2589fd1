#pragma once

#include "Core/Overlays/WindowAnimationPresentationFence.h"
#include "Shared/Cancellation.h"
#include "Shared/Completion.h"
#include "Shared/Scheduler.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Vorazar {

class OverlayPanel;

namespace Platform {
class DisplayLink;
struct DisplayRefresh;
} // namespace Platform

// One wait until a panel's new content is on screen: driven by the display link of the
// panel's screen, checked for supersession at every refresh, bounded by 0.4 s and by the
// caller's token. Serves one wait; make a fresh barrier for every wait. Main thread only.
class WindowAnimationPresentationBarrier {
public:
    static constexpr double timeoutSeconds = 0.4;

    // `limit`: the seconds the wait is bounded by (0.4 unless given).
    explicit WindowAnimationPresentationBarrier(Scheduler &scheduler, double limit = timeoutSeconds);
    ~WindowAnimationPresentationBarrier();
    WindowAnimationPresentationBarrier(const WindowAnimationPresentationBarrier &) = delete;
    WindowAnimationPresentationBarrier &operator=(const WindowAnimationPresentationBarrier &) = delete;

    // True once the content reached the screen; false when `isCurrent` turns false, on the
    // token's stop or after 0.4 s. A panel whose presentation is confirmed by its server
    // (OverlayPanel::presentationIsConfirmed, asked at every check) passes as soon as
    // `hasPresentation` holds, at once when it already does, without waiting for a later
    // refresh; one that asks to be polled (OverlayPanel::presentationPollSeconds) is also
    // checked between refreshes, for that confirmation only. The panel must outlive the wait;
    // the callbacks are kept until the wait ends.
    QCoro::Task<bool> wait(OverlayPanel &panel, std::function<bool()> isCurrent, std::function<bool()> hasPresentation,
                           std::stop_token token = {});

    const WindowAnimationPresentationFence &fence() const { return m_fence; }
    // Whether a display link is installed (only while waiting).
    bool isLinked() const { return m_link != nullptr; }

private:
    void displayed(const Platform::DisplayRefresh &refresh);
    // Between refreshes: passes only on the server's confirmation.
    void polled();
    bool confirmed() const;
    void finish(bool result);

    Scheduler &m_scheduler;
    double m_limit;
    std::optional<Completion<bool>> m_continuation;
    std::unique_ptr<Platform::DisplayLink> m_link;
    TimerId m_timeout;
    TimerId m_poll;
    double m_pollSeconds = 0;
    OverlayPanel *m_panel = nullptr;
    WindowAnimationPresentationFence m_fence;
    std::function<bool()> m_isCurrent;
    std::function<bool()> m_hasPresentation;
};

} // namespace Vorazar
