/*
 * Captures a window ahead of its animation, throws the image away and remembers only that the
 * capture worked, by window number and owner. A single slot, m_task with its window number and two
 * flags, holds either a warm-up started here or a running capture adopted from elsewhere. Filling
 * or cancelling the slot advances m_generation, by which a task that ends late knows the slot is
 * no longer its own. The catalog supplies the listing and calls back when one has loaded or when
 * the warm status is void.
 */
#include "Features/Animations/WindowProxyCaptureWarmup.h"

#include "Core/Capture/ScreenCaptureActivityCoordinator.h"
#include "Core/Capture/ScreenRecordingAccess.h"
#include "Core/Capture/WindowProxyStillCapture.h"
#include "Features/Animations/WindowProxyCaptureTask.h"
#include "Features/Animations/WindowProxyCatalogTargetPolicy.h"
#include "Features/Animations/WindowProxyPreparationDeadline.h"
#include "Features/Animations/WindowProxyWarmupPolicies.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

namespace {

// A wait that ends without an outcome reads as false.
QCoro::Task<bool> finished(SharedTask<bool> task, std::stop_token stop)
{
    const std::optional<bool> result = co_await task.wait(std::move(stop));
    co_return result.value_or(false);
}

} // namespace

WindowProxyCaptureWarmup::WindowProxyCaptureWarmup(WindowProxyCaptureCatalog &catalog, WindowProxyWarmupHost &host,
                                                   Platform::ScreenCapture &capture, ScreenRecordingAccess &access,
                                                   ScreenCaptureActivityCoordinator &coordinator, Scheduler &scheduler,
                                                   std::function<bool()> reduceMotion, bool automaticWarmupEnabled)
    : m_catalog(catalog)
    , m_host(host)
    , m_capture(capture)
    , m_access(access)
    , m_coordinator(coordinator)
    , m_scheduler(scheduler)
    , m_reduceMotion(std::move(reduceMotion))
    , m_enabled(automaticWarmupEnabled)
{
    // Attached only once the members are initialised, since the catalog may call back from now on.
    m_catalog.setObserver(this);
}

WindowProxyCaptureWarmup::~WindowProxyCaptureWarmup()
{
    // Another observer may have been attached since; that one must stay.
    if (m_catalog.observer() == this)
        m_catalog.setObserver(nullptr);
    // Expired first, so the cancelled task touches nothing of ours when it resumes.
    m_alive.end();
    if (m_task)
        m_task->cancel();
}

void WindowProxyCaptureWarmup::clearSlot()
{
    m_task.reset();
    m_windowID.reset();
    m_isPromotedCapture = false;
    m_isCapturing = false;
}

// The slot is emptied and the generation advanced before the cancel, so a task resumed by it
// cannot clear a slot that is filled again later. The local copy keeps the task reachable after
// clearSlot has dropped it.
void WindowProxyCaptureWarmup::cancelWarmup()
{
    ++m_generation;
    auto task = m_task;
    clearSlot();
    if (task)
        task->cancel();
}

void WindowProxyCaptureWarmup::startWindowCaptureWarmupIfNeeded(std::optional<std::uint32_t> windowID,
                                                                bool interrupting)
{
    if (!m_enabled || !m_access.isGranted() || (m_reduceMotion && m_reduceMotion()))
        return;
    if (m_host.hasInFlightCapture() || m_host.hasOperation() || m_host.hasOpenStage())
        return;
    const auto target = windowID ? windowID : m_catalog.frontmostOnScreenWindowID();
    // The listed owner is compared too, so a number now used by another process's window does not
    // pass as warmed.
    if (!target || isWarmed(*target, listedOwner(*target)))
        return;
    if (m_task) {
        // A warm-up of the same window is left to finish even for an interrupting caller. Without
        // interrupting, whatever holds the slot keeps it.
        if (!interrupting || m_windowID == target)
            return;
        cancelWarmup();
    }
    // A cancel just above has advanced this already; the second step does no harm, as generations
    // are only compared for equality.
    const auto generation = ++m_generation;
    m_windowID = target;
    m_isPromotedCapture = false;
    m_isCapturing = false;
    const Lifetime::Token alive = m_alive;
    const std::uint32_t window = *target;
    m_task = SharedTask<bool>::start([this, alive, generation, window](std::stop_token stop) {
        return runWarmup(alive, generation, window, std::move(stop));
    });
}

// The result says that the warm-up ran through, not that a capture succeeded; success shows only
// in m_warmedWindows.
QCoro::Task<bool> WindowProxyCaptureWarmup::runWarmup(Lifetime::Token alive, std::uint64_t generation,
                                                      std::uint32_t target, std::stop_token stop)
{
    // Runs on a later turn, after the caller has stored the task.
    auto later = m_scheduler.sleep(0, stop);
    // The outcome of the sleep can be ignored, because performWindowCaptureWarmup tests the stop
    // token first.
    co_await later;
    if (alive.expired())
        co_return false;
    auto warmup = performWindowCaptureWarmup(alive, target, stop);
    co_await warmup;
    if (alive.expired())
        co_return false;
    // A warm-up that was replaced meanwhile must not empty its successor's slot.
    if (generation == m_generation)
        clearSlot();
    co_return true;
}

// Nothing is returned both for a window that is not listed and for one already warmed under its
// present owner.
std::optional<Platform::ShareableWindow>
WindowProxyCaptureWarmup::resolveWindow(const WindowProxyCaptureCatalog::Content &content, std::uint32_t target) const
{
    const auto window = WindowProxyCaptureCatalog::onScreenWindow(content, target);
    if (!window || isWarmed(target, window->ownerProcessIdentifier))
        return std::nullopt;
    return window;
}

std::optional<std::int32_t> WindowProxyCaptureWarmup::listedOwner(std::uint32_t windowID) const
{
    const auto &cached = m_catalog.cachedShareableContent();
    if (!cached)
        return std::nullopt;
    const auto window = WindowProxyCaptureCatalog::onScreenWindow(*cached, windowID);
    return window ? std::optional(window->ownerProcessIdentifier) : std::nullopt;
}

bool WindowProxyCaptureWarmup::isWarmed(std::uint32_t windowID, std::optional<std::int32_t> owner) const
{
    const auto found = m_warmedWindows.constFind(windowID);
    return found != m_warmedWindows.cend() && WindowProxyCatalogTargetPolicy::isSameOwner(*found, owner);
}

void WindowProxyCaptureWarmup::noteWarmed(std::uint32_t windowID, std::optional<std::int32_t> owner)
{
    // An unknown or negative owner is kept as 0. forgetWindowsOf ignores identifiers of 0 and
    // below, so such an entry stays until the warm status is invalidated or the window is noted
    // again.
    m_warmedWindows.insert(windowID, std::max(owner.value_or(0), 0));
}

void WindowProxyCaptureWarmup::forgetWindowsOf(std::int32_t processIdentifier)
{
    if (processIdentifier > 0)
        m_warmedWindows.removeIf([processIdentifier](const auto &entry) { return entry.value() == processIdentifier; });
}

QSet<std::uint32_t> WindowProxyCaptureWarmup::warmedWindowIDs() const
{
    QSet<std::uint32_t> numbers;
    for (auto it = m_warmedWindows.cbegin(); it != m_warmedWindows.cend(); ++it)
        numbers.insert(it.key());
    return numbers;
}

// Goes from listing to window to capture, and tests the token and the stop after each wait for a
// listing. A failure or a stop just ends it, leaving the window unwarmed; runWarmup clears the
// slot.
QCoro::Task<> WindowProxyCaptureWarmup::performWindowCaptureWarmup(Lifetime::Token alive, std::uint32_t target,
                                                                   std::stop_token stop)
{
    if (stop.stop_requested())
        co_return;
    auto load = m_catalog.loadShareableContent(false);
    auto content = co_await load;
    if (alive.expired() || !content || stop.stop_requested())
        co_return;
    auto window = resolveWindow(*content, target);
    if (!window) {
        // A stale listing is replaced once.
        auto reload = m_catalog.loadShareableContent(true);
        content = co_await reload;
        if (alive.expired() || !content || stop.stop_requested())
            co_return;
        window = resolveWindow(*content, target);
        if (!window)
            co_return;
    }
    m_windowID = window->windowID;
    // From here finishWarmup sees a capture instead of a load. The slot is written without
    // comparing generations: cancelWarmup stops the task it replaces, and the stop was tested
    // above with no wait in between.
    m_isCapturing = true;

    Platform::ScreenCapture *capture = &m_capture;
    ScreenCaptureActivityCoordinator *coordinator = &m_coordinator;
    const auto filter = WindowProxyCaptureCatalog::windowFilter(*content, *window);
    const auto still =
        SharedTask<Platform::CaptureResult<QImage>>::start([capture, coordinator, filter](std::stop_token captureStop) {
            return captureStill(capture, coordinator, filter, std::move(captureStop));
        });
    // Ties the two tasks together: a stop of the warm-up cancels the still, and the wait lasts
    // until the still has ended.
    auto outcome = WindowProxyCaptureTask::result(still, stop);
    const auto image = co_await outcome;
    if (alive.expired())
        co_return;
    // Only the fact that a capture completed is kept.
    if (image && !stop.stop_requested())
        noteWarmed(window->windowID, window->ownerProcessIdentifier);
}

QCoro::Task<Platform::CaptureResult<QImage>>
WindowProxyCaptureWarmup::captureStill(Platform::ScreenCapture *capture, ScreenCaptureActivityCoordinator *coordinator,
                                       Platform::ContentFilter filter, std::stop_token stop)
{
    // A fixed square whatever the window's size, as nobody looks at the image.
    const auto configuration = WindowProxyStillCapture::windowConfiguration(stillSide, stillSide, true, true);
    auto reserved = coordinator->performAnimationCapture([capture, filter, configuration, stop] {
        return WindowProxyStillCapture::captureImage(*capture, filter, configuration,
                                                     WindowProxyStillCapture::Content::window, stop,
                                                     Platform::CapturePriority::utility);
    });
    co_return co_await reserved;
}

void WindowProxyCaptureWarmup::prepareForInteractiveTransition(std::uint32_t windowID)
{
    if (!m_access.isGranted())
        return;
    const auto &cached = m_catalog.cachedShareableContent();
    // With a delay of 0 the reset also starts a new load if warm-up is on. The warm-up below
    // begins on a later turn and joins that load. The reference must not be read after this, since
    // the reset empties what it refers to.
    if (!cached || !WindowProxyCaptureCatalog::onScreenWindow(*cached, windowID))
        m_catalog.resetShareableContentCache(0, false);
    startWindowCaptureWarmupIfNeeded(windowID, true);
}

void WindowProxyCaptureWarmup::prewarmCapture(std::uint32_t windowID)
{
    if (windowID != 0)
        startWindowCaptureWarmupIfNeeded(windowID, true);
}

// Adopts a capture that is already running, so its work counts as the warm-up of that window.
// Whatever held the slot is cancelled first, and the capturing flag is set from the start because
// no listing has to be loaded.
void WindowProxyCaptureWarmup::promoteCaptureToWarmup(std::uint32_t windowID, SharedTask<bool> succeeded,
                                                      std::optional<std::int32_t> owner)
{
    cancelWarmup();
    const auto generation = ++m_generation;
    m_windowID = windowID;
    m_isPromotedCapture = true;
    m_isCapturing = true;
    const Lifetime::Token alive = m_alive;
    m_task = SharedTask<bool>::start([this, alive, generation, windowID, owner, succeeded](std::stop_token stop) {
        return runPromoted(alive, generation, windowID, owner, succeeded, std::move(stop));
    });
}

QCoro::Task<bool> WindowProxyCaptureWarmup::runPromoted(Lifetime::Token alive, std::uint64_t generation,
                                                        std::uint32_t windowID, std::optional<std::int32_t> owner,
                                                        SharedTask<bool> succeeded, std::stop_token stop)
{
    auto later = m_scheduler.sleep(0, stop);
    co_await later;
    // The stop is not yet linked to the adopted capture, so it has to be passed on by hand; from
    // the wait below onwards, WindowProxyCaptureTask::result does that.
    if (alive.expired() || stop.stop_requested()) {
        // Cancelling the warm-up cancels the capture it adopted.
        succeeded.cancel();
        co_return false;
    }
    auto outcome = WindowProxyCaptureTask::result(succeeded, stop);
    const bool ok = co_await outcome;
    if (alive.expired() || stop.stop_requested() || generation != m_generation)
        co_return false;
    // A failed capture frees the slot as well, but the window stays unwarmed and can be tried
    // again.
    if (ok)
        noteWarmed(windowID, owner);
    clearSlot();
    co_return true;
}

// Settles the warm-up before a run starts: depending on the window the run prefers and on what the
// slot holds, it is cancelled, left running or waited for within a bounded time.
QCoro::Task<> WindowProxyCaptureWarmup::finishWarmup(std::uint32_t preferring, double startedAt, double deadline)
{
    if (!m_task)
        co_return;
    using WindowProxyWarmupWaitPolicy::Decision;
    switch (WindowProxyWarmupWaitPolicy::decision(m_windowID, true, preferring, m_isPromotedCapture, m_isCapturing)) {
    case Decision::cancel:
        cancelWarmup();
        co_return;
    case Decision::keep:
        co_return;
    case Decision::wait:
        break;
    }
    const double elapsed = m_scheduler.now() - startedAt;
    // The wait is bounded from the time already spent and a share, so that it need not use up the
    // run's whole deadline.
    const double bound = WindowProxyWarmupWaitPolicy::boundedDeadline(deadline, elapsed, promotedWaitShare);
    const auto generation = m_generation;
    // A copy, because the slot may be cleared or refilled during the wait.
    const SharedTask<bool> task = *m_task;
    const Lifetime::Token alive = m_alive;
    auto wait = runBeforePreparationDeadline(m_scheduler, startedAt, bound,
                                             [task](std::stop_token stop) { return finished(task, std::move(stop)); });
    const auto outcome = co_await wait;
    if (alive.expired())
        co_return;
    // Timed out: the promoted capture is cancelled, unless a newer warm-up has replaced it.
    if (!outcome && generation == m_generation)
        cancelWarmup();
}

void WindowProxyCaptureWarmup::setAutomaticWarmupEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Set before the calls below, which do nothing while warm-up is off.
    m_enabled = enabled;
    m_host.setStagePanelsEnabled(enabled);
    if (!enabled) {
        // Windows already warmed stay known; only running work is dropped.
        cancelWarmup();
        m_catalog.cancelShareableContentLoad();
        return;
    }
    // The load comes first, so the warm-up that starts on a later turn finds it running and joins
    // it.
    m_catalog.startShareableContentPrewarmIfAllowed();
    startWindowCaptureWarmupIfNeeded(std::nullopt, false);
    prefillStagePanels();
}

void WindowProxyCaptureWarmup::prefillStagePanels()
{
    if (!m_enabled)
        return;
    const Lifetime::Token alive = m_alive;
    WindowProxyWarmupHost *host = &m_host;
    // The token is tested first: once it has expired the answer is true without asking the host,
    // which may be gone too.
    m_host.prefillStagePanels([alive, host] { return alive.expired() || !host->hasOperation(); });
}

bool WindowProxyCaptureWarmup::canStartWarmCompositor(std::optional<std::uint32_t> windowID) const
{
    return WindowProxyWarmupCancellationPolicy::canStartWarmCompositor(windowID, windowID && isWarmed(*windowID));
}

void WindowProxyCaptureWarmup::catalogDidLoad()
{
    // Does not interrupt: when the load was begun by a warm-up, that warm-up still holds the slot
    // and goes on, and no second one starts.
    startWindowCaptureWarmupIfNeeded(std::nullopt, false);
    prefillStagePanels();
}

void WindowProxyCaptureWarmup::invalidateWarmStatus()
{
    // Cancelled before the list is cleared, so a capture still running cannot enter its window
    // again afterwards.
    cancelWarmup();
    m_warmedWindows.clear();
}

} // namespace Vorazar
