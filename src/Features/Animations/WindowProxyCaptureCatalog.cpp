/*
 * Lists the on-screen windows and the displays, keeps that listing for reuse and takes single
 * window stills from it. A load runs as a shared task in requestContent, with storeFinishedLoad
 * waiting beside it to store the listing and tell the observer, while loadShareableContent lets
 * callers join the same task. Starting or cancelling a load advances m_loadGeneration, so a result
 * that arrives late still reaches its waiters but no longer replaces m_cached. Code that resumes
 * after a wait tests its lifetime token before it touches a member.
 */
#include "Features/Animations/WindowProxyCaptureCatalog.h"

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Core/Capture/WindowProxyStillCapture.h"
#include "Features/Animations/WindowProxyCaptureConfiguration.h"
#include "Features/Animations/WindowProxyCatalogTargetPolicy.h"
#include "Features/Animations/WindowProxyTimingPolicies.h"
#include "Features/Animations/WindowProxyWarmupPolicies.h"
#include "Platform/Displays.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

using Platform::CaptureError;

WindowProxyCaptureCatalog::WindowProxyCaptureCatalog(Platform::ScreenCapture &capture, ScreenRecordingAccess &access,
                                                     ScreenCaptureActivityCoordinator &coordinator,
                                                     Platform::WindowServer &windowServer,
                                                     const Platform::Workspace &workspace,
                                                     const Platform::Displays &displays, Scheduler &scheduler)
    : m_capture(capture)
    , m_access(access)
    , m_coordinator(coordinator)
    , m_windowServer(windowServer)
    , m_workspace(workspace)
    , m_displays(displays)
    , m_scheduler(scheduler)
{
}

WindowProxyCaptureCatalog::~WindowProxyCaptureCatalog()
{
    // Ended before the cancel, so a coroutine that the cancel resumes finds its token expired and
    // leaves the members alone.
    m_alive.end();
    if (m_loadTask)
        m_loadTask->cancel();
}

// Static and given plain pointers, so a request still running after the catalog is gone touches
// none of its members. A stop during the delay ends it before any listing is asked for.
QCoro::Task<WindowProxyCaptureCatalog::ContentResult>
WindowProxyCaptureCatalog::requestContent(Platform::ScreenCapture *capture, Scheduler *scheduler,
                                          std::uint64_t delayNanoseconds, std::stop_token stop)
{
    if (delayNanoseconds != 0) {
        auto sleep = scheduler->sleepNanoseconds(delayNanoseconds, stop);
        if (co_await sleep == SleepResult::cancelled)
            co_return std::unexpected(CaptureError::cancelled);
    }
    auto listing = capture->shareableContent(stop);
    auto content = co_await listing;
    if (!content)
        co_return content;
    // Only what is on screen is listed.
    Content onScreen;
    onScreen.displays = content->displays;
    for (const auto &window : content->windows) {
        if (window.isOnScreen)
            onScreen.windows.append(window);
    }
    co_return onScreen;
}

SharedTask<WindowProxyCaptureCatalog::ContentResult>
WindowProxyCaptureCatalog::startShareableContentLoad(std::uint64_t delayNanoseconds)
{
    // Advanced before the task exists: whatever still waits on an earlier load is outdated from
    // here on.
    const auto generation = ++m_loadGeneration;
    // Only a load with a delay counts as a prewarm that callers may cancel; a delay of 0 is an
    // ordinary load to be joined.
    m_loadIsDelayedPrewarm = delayNanoseconds != 0;
    Platform::ScreenCapture *capture = &m_capture;
    Scheduler *scheduler = &m_scheduler;
    // A load stored here replaces the one before without cancelling it; callers cancel first.
    auto task = SharedTask<ContentResult>::start([capture, scheduler, delayNanoseconds](std::stop_token stop) {
        return requestContent(capture, scheduler, delayNanoseconds, std::move(stop));
    });
    // Stored before storeFinishedLoad is called, because a QCoro task runs at once up to its first
    // suspension. If the load had already ended, the reset there would come first and a finished
    // task would stay behind as the running one.
    m_loadTask = task;
    storeFinishedLoad(m_alive, generation, task);
    return task;
}

// Waits for the load even when no caller does; its own returned task is dropped and it runs on by
// itself. A loadShareableContent caller may resume first and store the same listing, which is
// harmless: it does not advance the generation, so the observer is still told here.
QCoro::Task<> WindowProxyCaptureCatalog::storeFinishedLoad(Lifetime::Token alive, std::uint64_t generation,
                                                           SharedTask<ContentResult> task)
{
    const ContentResult result = co_await task;
    // The token comes first, since reading m_loadGeneration needs a living catalog.
    if (alive.expired() || generation != m_loadGeneration)
        co_return;
    // Cleared before the observer runs: a warm-up it starts may begin a load of its own.
    m_loadTask.reset();
    // A failed load gets this far too, so the next caller starts afresh instead of joining the
    // failure. The cached listing is left as it was.
    m_loadIsDelayedPrewarm = false;
    if (!result)
        co_return;
    // Stored before the observer is told, because the warm-up it starts reads the cached listing.
    m_cached = *result;
    if (m_observer)
        m_observer->catalogDidLoad();
}

void WindowProxyCaptureCatalog::startShareableContentPrewarmIfAllowed()
{
    if (automaticWarmupEnabled() && m_access.isGranted() && !m_cached && !m_loadTask)
        startShareableContentLoad(0);
}

void WindowProxyCaptureCatalog::cancelShareableContentLoad()
{
    if (m_loadTask) {
        m_loadTask->cancel();
        m_loadTask.reset();
    }
    // Advanced even when nothing was loading: captureCatalog has a request outside m_loadTask and
    // notices a reset only by this number.
    ++m_loadGeneration;
    m_loadIsDelayedPrewarm = false;
}

QCoro::Task<WindowProxyCaptureCatalog::ContentResult> WindowProxyCaptureCatalog::loadShareableContent(bool forceRefresh)
{
    // The reset gets no delay, so it only drops the old state; the load itself starts further
    // down.
    if (forceRefresh)
        resetShareableContentCache(std::nullopt, false);
    else if (m_cached)
        co_return ContentResult(*m_cached); // a copy: co_return of an lvalue of another type moves from it
    // With the delayed load gone, the next line finds no task and starts one without delay.
    // Joining it instead could cost the caller the whole wait, such as the 100 ms after a display
    // change.
    if (m_loadIsDelayedPrewarm)
        cancelShareableContentLoad();
    const SharedTask<ContentResult> task = m_loadTask ? *m_loadTask : startShareableContentLoad(0);
    // Read after the load was started, which advances the number; an earlier value would never
    // match.
    const auto generation = m_loadGeneration;
    const Lifetime::Token alive = m_alive;
    ContentResult result = co_await task;
    if (!alive.expired() && generation == m_loadGeneration) {
        if (result)
            m_cached = *result;
        m_loadTask.reset();
        m_loadIsDelayedPrewarm = false;
    }
    co_return result;
}

void WindowProxyCaptureCatalog::resetShareableContentCache(std::optional<std::uint64_t> prewarmDelayNanoseconds,
                                                           bool invalidatesWarmStatus)
{
    if (invalidatesWarmStatus) {
        if (m_observer)
            m_observer->invalidateWarmStatus();
        // Dropped before the permission test below, so that a reload does not rest on the old
        // answer.
        m_access.invalidate();
    }
    m_cached.reset();
    cancelShareableContentLoad();
    if (!prewarmDelayNanoseconds)
        return;
    if (automaticWarmupEnabled() && m_access.isGranted())
        startShareableContentLoad(*prewarmDelayNanoseconds);
}

void WindowProxyCaptureCatalog::loadUnlessListed(std::uint32_t windowID, std::optional<std::int32_t> owner)
{
    if (m_cached && onScreenWindow(*m_cached, windowID, owner))
        return;
    // A load without delay is left running, since the coming run can join it. A delayed one is
    // replaced below.
    if (m_loadTask && !m_loadIsDelayedPrewarm)
        return;
    if (!m_access.isGranted())
        return;
    // The listing has to go as well: while one is cached, loadShareableContent returns it and
    // would not join the new load.
    resetShareableContentCache(std::nullopt, false);
    startShareableContentLoad(0);
}

void WindowProxyCaptureCatalog::forgetWindowsOf(std::int32_t processIdentifier)
{
    // Identifiers of 0 or below name no process here and remove nothing.
    if (m_cached && processIdentifier > 0)
        m_cached->windows.removeIf(
            [processIdentifier](const auto &window) { return window.ownerProcessIdentifier == processIdentifier; });
}

void WindowProxyCaptureCatalog::refreshCaptureCatalog(std::uint64_t afterDelayNanoseconds)
{
    if (!m_access.isGranted())
        return;
    // Starting a load does not cancel the one before it, so this must come first.
    cancelShareableContentLoad();
    startShareableContentLoad(afterDelayNanoseconds);
}

QCoro::Task<WindowProxyCaptureCatalog::ContentResult>
WindowProxyCaptureCatalog::captureCatalog(QSet<std::uint32_t> windowIDs, std::uint32_t displayID)
{
    if (m_cached) {
        QList<std::uint32_t> displayIDs;
        for (const auto &display : m_cached->displays)
            displayIDs.append(display.displayID);
        QList<std::uint32_t> onScreen;
        for (const auto &window : m_cached->windows) {
            // Checked again although requestContent filters, because storeShareableContent accepts
            // a listing from outside.
            if (window.isOnScreen)
                onScreen.append(window.windowID);
        }
        if (WindowProxyCaptureCatalogPolicy::contains(windowIDs, displayID, onScreen, displayIDs))
            co_return ContentResult(*m_cached); // a copy: co_return of an lvalue of another type moves from it
    }
    const auto generation = m_loadGeneration;
    const Lifetime::Token alive = m_alive;
    // An empty stop token never asks for a stop, so this request runs to its end whatever happens
    // to the shared load.
    auto request = requestContent(&m_capture, &m_scheduler, 0, {});
    ContentResult result = co_await request;
    // If the generation was 4 at the start and a reset made it 5, the listing goes to the caller
    // but is not kept. A load still running will store its own. The observer is not told of a
    // listing stored here.
    if (result && !alive.expired() && generation == m_loadGeneration && !m_loadTask)
        m_cached = *result;
    co_return result;
}

std::optional<std::uint32_t> WindowProxyCaptureCatalog::frontmostOnScreenWindowID()
{
    const std::int32_t own = m_workspace.currentProcessIdentifier();
    const auto frontmost = m_workspace.frontmostApplication();
    if (!frontmost || *frontmost == own)
        return std::nullopt;
    const auto entries = m_windowServer.copyWindowList(
        Platform::WindowListOption::onScreenOnly | Platform::WindowListOption::excludeDesktopElements, 0);
    if (!entries)
        return std::nullopt;
    for (const auto &entry : *entries) {
        // The number must fit 32 bits before the cast below: 4294967297 would otherwise turn into
        // window 1. Entries without bounds or owner cannot be judged and are passed over.
        if (!entry.number || *entry.number <= 0 || *entry.number > std::int64_t(UINT32_MAX) || !entry.bounds
            || !entry.ownerProcessIdentifier)
            continue;
        if (WindowProxyWarmupTargetPolicy::canUseWindow(std::int32_t(*entry.ownerProcessIdentifier), frontmost, own,
                                                        entry.layer.value_or(0), *entry.bounds))
            return std::uint32_t(*entry.number);
    }
    return std::nullopt;
}

std::optional<Platform::ShareableWindow> WindowProxyCaptureCatalog::onScreenWindow(const Content &content,
                                                                                   std::uint32_t windowID,
                                                                                   std::optional<std::int32_t> owner)
{
    for (const auto &window : content.windows) {
        if (window.windowID == windowID && window.isOnScreen
            && WindowProxyCatalogTargetPolicy::isSameOwner(window.ownerProcessIdentifier, owner))
            return window;
    }
    return std::nullopt;
}

Platform::ContentFilter WindowProxyCaptureCatalog::windowFilter(const Content &content,
                                                                const Platform::ShareableWindow &window)
{
    const Point centre{window.frame.midX(), window.frame.midY()};
    // A scale of 0 is unusable to captureScale, which then takes the caller's fallback.
    double scale = 0;
    for (const auto &display : content.displays) {
        // The centre decides for a window across two displays: one at x 1800 and 400 wide has its
        // centre at 2000, so a display that ends at 1920 is not chosen.
        if (display.frame.contains(centre)) {
            scale = display.scale;
            break;
        }
    }
    return Platform::ContentFilter::desktopIndependentWindow(window, scale);
}

QCoro::Task<Platform::CaptureResult<WindowDragRestoreStill>>
WindowProxyCaptureCatalog::captureStill(std::uint32_t windowID, Size pointSize)
{
    if (!m_access.isGranted())
        co_return std::unexpected(CaptureError::cancelled);
    const Lifetime::Token alive = m_alive;
    auto load = loadShareableContent(false);
    const ContentResult content = co_await load;
    if (!content)
        co_return std::unexpected(content.error());
    // The wait may have outlived the catalog, and the lines below read its members.
    if (alive.expired())
        co_return std::unexpected(CaptureError::cancelled);
    const auto window = onScreenWindow(*content, windowID);
    if (!window)
        co_return std::unexpected(CaptureError::cancelled);
    const auto filter = windowFilter(*content, *window);
    const auto mainScreen = m_displays.mainScreen();
    const double fallback = mainScreen ? mainScreen->backingScaleFactor : fallbackStillScale;
    const auto configuration = WindowProxyCapture::windowCaptureConfiguration(filter, pointSize, fallback, 0, true);
    if (!configuration)
        co_return std::unexpected(CaptureError::cancelled);
    // The capture gets a pointer and copies, never this, so no further token test is needed after
    // the wait.
    Platform::ScreenCapture *capture = &m_capture;
    const Platform::StreamConfiguration stream = configuration->configuration;
    auto still = m_coordinator.performAnimationCapture([capture, filter, stream] {
        return WindowProxyStillCapture::captureImage(*capture, filter, stream,
                                                     WindowProxyStillCapture::Content::window);
    });
    auto image = co_await still;
    if (!image)
        co_return std::unexpected(image.error());
    co_return WindowDragRestoreStill{std::move(*image), pointSize};
}

} // namespace Vorazar
