/*
 * Answers window lookups from a cached listing and renews it when it cannot help. window() tries
 * the snapshot first and falls back to refreshedWindows(), which starts a fetch or joins the
 * running one; prepare() fills the snapshot ahead of lookups. The coroutines resume after the
 * catalog may have gone or a newer fetch has begun, so members are touched after the wait only
 * once the lifetime token has been checked.
 */
#include "Core/Capture/ScreenCaptureWindowCatalog.h"

#include "Shared/Clock.h"

namespace Vorazar {

ScreenCaptureWindowCatalog::ScreenCaptureWindowCatalog(Platform::ScreenCapture &capture, const Clock &clock,
                                                       double cacheTTL)
    : m_capture(capture)
    , m_clock(clock)
    , m_cacheTTL(cacheTTL)
{
}

bool ScreenCaptureWindowCatalog::isFresh(const Snapshot &snapshot) const
{
    // The age counts from the end of the listing. With a time-to-live of 0.35, a snapshot 0.3 s
    // old is fresh and one 0.4 s old is not.
    return m_clock.uptime() - snapshot.capturedAt <= m_cacheTTL;
}

bool ScreenCaptureWindowCatalog::matches(const Platform::ShareableWindow &window, std::int32_t processIdentifier)
{
    return window.ownerProcessIdentifier != 0 && window.ownerProcessIdentifier == processIdentifier;
}

QCoro::Task<std::optional<Platform::ShareableWindow>> ScreenCaptureWindowCatalog::window(std::uint32_t windowID,
                                                                                         std::int32_t processIdentifier)
{
    if (m_snapshot && isFresh(*m_snapshot) && !m_snapshot->windowsByID.isEmpty()) {
        const auto it = m_snapshot->windowsByID.constFind(windowID);
        if (it != m_snapshot->windowsByID.constEnd() && matches(*it, processIdentifier))
            co_return *it;
    }
    // Also reached when a fresh snapshot lacks the window or names another owner, so a window
    // opened since the last listing is found without waiting for the snapshot to age.
    auto refreshed = refreshedWindows();
    const Windows windows = co_await refreshed;
    const auto it = windows.constFind(windowID);
    if (it != windows.constEnd() && matches(*it, processIdentifier))
        co_return *it;
    co_return std::nullopt;
}

QCoro::Task<ScreenCaptureWindowCatalog::Windows> ScreenCaptureWindowCatalog::refreshedWindows()
{
    if (!m_refresh) {
        // The fetch gets the capture pointer rather than `this`, so it can run on after the
        // catalog is destroyed.
        Platform::ScreenCapture *capture = &m_capture;
        m_refresh = Refresh{++m_lastRefresh,
                            SharedTask<Platform::CaptureResult<Windows>>::start(
                                [capture](std::stop_token token) { return fetch(capture, token); })};
    }
    // Copied before the wait, because another joined caller may reset m_refresh before this one
    // resumes.
    const Refresh refresh = *m_refresh;
    const Lifetime::Token alive = m_lifetime;
    const Platform::CaptureResult<Windows> result = co_await refresh.task;
    // No member may be read past this point if the catalog is gone; the caller still gets the
    // listing, or an empty one on failure.
    if (alive.expired())
        co_return result.value_or(Windows{});

    // Only the first of the joined callers stores the snapshot; the others find it cleared.
    const bool current = m_refresh && m_refresh->identifier == refresh.identifier;
    // Cleared on failure too, so the next call fetches again. If one caller clears refresh 7 and
    // starts 8, a later caller still holding 7 leaves 8 alone.
    if (current)
        m_refresh.reset();
    if (result) {
        if (current)
            m_snapshot = Snapshot{*result, m_clock.uptime()};
        co_return *result;
    }
    // A failed listing is not reported: the last snapshot answers, however old.
    co_return m_snapshot ? m_snapshot->windowsByID : Windows{};
}

QCoro::Task<> ScreenCaptureWindowCatalog::prepare()
{
    if (m_snapshot && isFresh(*m_snapshot))
        co_return;
    auto refreshed = refreshedWindows();
    co_await refreshed;
}

QCoro::Task<Platform::CaptureResult<ScreenCaptureWindowCatalog::Windows>>
ScreenCaptureWindowCatalog::fetch(Platform::ScreenCapture *capture, std::stop_token token)
{
    auto listing = capture->shareableContent(std::move(token));
    const auto content = co_await listing;
    if (!content)
        co_return std::unexpected(content.error());
    Windows windows;
    for (const auto &window : content->windows) {
        if (!windows.contains(window.windowID))
            windows.insert(window.windowID, window); // a number listed twice keeps its first entry
    }
    co_return windows;
}

} // namespace Vorazar
