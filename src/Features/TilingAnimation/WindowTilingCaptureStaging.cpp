/*
 * Builds the stage of a tiling from captures that can outlast the request that started them. One
 * preparation is stored at a time under its display, source frames and owners; a request with the
 * same key joins its task, while another key cancels and replaces it. After the wait the request
 * checks, in order, that this object still exists, that the result is still wanted, that the
 * captures succeeded, and that owners and display are unchanged. Only then is the overlay stage
 * made; each early exit returns no stage and a reason.
 */
#include "Features/TilingAnimation/WindowTilingCaptureStaging.h"

#include "Features/TilingAnimation/TilingCaptureDeadline.h"
#include "Features/TilingAnimation/WindowTilingOverlayStage.h"
#include "Features/TilingAnimation/WindowTilingWindowEntry.h"
#include "Platform/WindowServer.h"
#include "Shared/Cancellation.h"

namespace Vorazar {

namespace {

using Reason = WindowAnimationFailureReason;
using Staging = WindowTilingStaging;

Reason failureOf(const WindowTilingPreparationError &error)
{
    switch (error.kind) {
    case WindowTilingPreparationError::Kind::catalog:
        return Reason::catalogError;
    case WindowTilingPreparationError::Kind::display:
        return Reason::displayUnavailable;
    case WindowTilingPreparationError::Kind::window:
        return Reason::windowNotInCatalog;
    // Both kinds share the general screenshot reason, so the reason alone does not tell a
    // cancellation from a failed capture.
    case WindowTilingPreparationError::Kind::cancelled:
    case WindowTilingPreparationError::Kind::capture:
        break;
    }
    return Reason::screenshotError;
}

} // namespace

WindowTilingCaptureStaging::WindowTilingCaptureStaging(System system)
    : m_system(std::move(system))
{
    // The fallback ignores the window and display IDs; the capture preparation picks those out of
    // the listing itself. It holds the capture service and not this object, so a task that
    // outlives this object can still call it.
    if (!m_system.loadCatalog) {
        Platform::ScreenCapture *capture = &m_system.capture;
        m_system.loadCatalog = [capture](QSet<std::uint32_t>, std::uint32_t, std::stop_token stop) {
            return capture->shareableContent(std::move(stop));
        };
    }
}

WindowTilingCaptureStaging::~WindowTilingCaptureStaging()
{
    // A kept preparation may have no request waiting on it, so it is ended here.
    if (m_preparation)
        m_preparation->task.cancel();
}

namespace {

// The captures under one deadline; a stop of the token ends the wait at once.
QCoro::Task<WindowTilingCaptureValue> captureWithinDeadline(WindowTilingCapturePreparation::Services services,
                                                            QList<WindowTilingStaging::Item> items,
                                                            std::uint32_t displayID, Platform::Screen screen,
                                                            Scheduler *scheduler, double limit, std::stop_token stop)
{
    // Lives in this coroutine's frame until the awaited run has ended; a plain function returning
    // the run would destroy it at once.
    TilingCaptureDeadline deadline(*scheduler, limit);
    auto running = deadline.run(
        [services, items, displayID, screen](std::stop_token captureStop) {
            return WindowTilingCapturePreparation::capture(services, items, displayID, screen, std::move(captureStop));
        },
        std::move(stop));
    co_return co_await running;
}

} // namespace

WindowTilingCaptureStaging::Task
WindowTilingCaptureStaging::startPreparation(QList<Item> items, std::uint32_t displayID, Platform::Screen screen)
{
    // The task gets copies and pointers to collaborators, never this object, because it can still
    // be running when this object is gone.
    const WindowTilingCapturePreparation::Services services{m_system.capture, m_system.coordinator,
                                                            m_system.loadCatalog};
    Scheduler *scheduler = &m_system.scheduler;
    const double limit = m_system.captureDeadline;
    return Task::start([services, items, displayID, screen, scheduler, limit](std::stop_token stop) {
        return captureWithinDeadline(services, items, displayID, screen, scheduler, limit, std::move(stop));
    });
}

QCoro::Task<Staging::Result> WindowTilingCaptureStaging::prepare(QList<Item> items, Platform::Screen screen,
                                                                 QList<Rect> otherDisplayFrames, std::stop_token token)
{
    // An empty caller token never reports a stop, so the branch that keeps the preparation for a
    // later request is not taken.
    return prepare(std::move(items), std::move(screen), std::move(otherDisplayFrames), std::move(token), {});
}

QCoro::Task<Staging::Result> WindowTilingCaptureStaging::prepare(QList<Item> items, Platform::Screen screen,
                                                                 QList<Rect> otherDisplayFrames, std::stop_token token,
                                                                 std::stop_token caller)
{
    if (m_system.canComposite && !m_system.canComposite())
        co_return Result{nullptr, Reason::desktopWithoutStage};
    if (!screen.displayID)
        co_return Result{nullptr, Reason::displayUnavailable};
    Key key{*screen.displayID, {}, {}};
    for (const Item &item : std::as_const(items)) {
        key.sourceFrames.insert(item.windowID, item.source);
        key.owners.insert(item.windowID, item.ownerProcessIdentifier);
    }
    // A repeated window overwrites its own entry, so duplicates show as a smaller map: items 7, 7
    // and 9 give two keys for three items and are refused.
    if (key.sourceFrames.size() < items.size() || key.owners.size() < items.size())
        co_return Result{nullptr, Reason::missingWindowIdentity};

    // A matching key joins the running or finished task without a new capture. Otherwise the
    // finished empty task is only a placeholder, replaced below.
    Task task = m_preparation && m_preparation->key == key ? m_preparation->task : Task::finished(std::nullopt);
    if (!(m_preparation && m_preparation->key == key)) {
        if (m_preparation)
            m_preparation->task.cancel();
        task = startPreparation(items, key.displayID, screen);
        m_preparation = Stored{key, task};
    }
    // Cancels the shared task, so this token ends it for every request that joined. The caller's
    // token is not registered and leaves the captures running.
    const CancellationRegistration registration(token, [task]() mutable { task.cancel(); });
    // Taken before the wait, since this object can be destroyed during it and no member may be
    // touched then. The key and the items live in the coroutine frame and stay usable.
    const Lifetime::Token alive = m_alive;
    const WindowTilingCaptureValue value = co_await task;
    if (alive.expired())
        co_return Result{nullptr, Reason::screenshotTimeout};
    // Kept for the next request of the same windows.
    if (caller.stop_requested() && !token.stop_requested())
        co_return Result{nullptr, Reason::screenshotTimeout};
    // Other requests can run during the wait and store a new preparation, even under the same key.
    // Comparing the task too keeps this request from dropping theirs.
    if (m_preparation && m_preparation->key == key && m_preparation->task == task)
        m_preparation.reset(); // a result is handed out once

    if (!value)
        co_return Result{nullptr, Reason::screenshotTimeout};
    if (!value->has_value()) {
        const WindowTilingPreparationError &error = value->error();
        // A missing window or display counts here as well as a failed capture. After a stop of the
        // token the error says nothing about access, so the hook is left alone.
        if (!error.isCancellation() && !token.stop_requested() && m_system.invalidateScreenRecordingAccess)
            m_system.invalidateScreenRecordingAccess();
        co_return Result{nullptr, failureOf(error)};
    }
    // Read again after the wait, because a window can close while the captures run and its ID may
    // no longer belong to the same process.
    if (!WindowTilingAnimationController::identitiesMatch(key.owners, currentOwners(items)))
        co_return Result{nullptr, Reason::windowIdentityLost};
    if (const auto changed = displayChange(key.displayID, screen))
        co_return Result{nullptr, *changed};

    const WindowTilingCaptures &captures = **value;
    // Items, images and filters share one order, so index i means the same window in all three.
    auto stage = WindowTilingOverlayStage::make(
        WindowTilingOverlayStage::System{m_system.overlays, m_system.windowServer, m_system.scheduler,
                                         m_system.stagePanels ? m_system.stagePanels() : nullptr,
                                         m_system.primaryHeight ? m_system.primaryHeight() : 0,
                                         m_system.placementFrame ? m_system.placementFrame(screen)
                                                                 : screen.visibleFrame,
                                         m_system.renderCaptures, m_system.presentationDeadline},
        WindowTilingOverlayStage::Content{screen, items, captures.backdrop, captures.images, captures.filters,
                                          otherDisplayFrames});
    co_return Result{std::move(stage), Reason::unknown};
}

WindowTilingAnimationController::Owners WindowTilingCaptureStaging::currentOwners(const QList<Item> &items) const
{
    WindowTilingAnimationController::Owners owners;
    for (const Item &item : items) {
        const auto entry = windowTilingEntry(m_system.windowServer, item.windowID);
        // A window without an entry or owner is left out and not entered as 0, so the map lacks a
        // key that the expected owners have.
        if (entry && entry->ownerProcessIdentifier)
            owners.insert(item.windowID, std::int32_t(*entry->ownerProcessIdentifier));
    }
    return owners;
}

std::optional<WindowAnimationFailureReason>
WindowTilingCaptureStaging::displayChange(std::uint32_t displayID, const Platform::Screen &screen) const
{
    // Without a lookup the given screen stands in for the current one and is compared with itself.
    const auto found = m_system.screenForDisplay ? m_system.screenForDisplay(displayID) : std::optional(screen);
    if (!found)
        return Reason::displayUnavailable;
    // Applied to both screens so that like is compared with like. With the visible frame in use, a
    // height going from 1055 to 1000 counts as a change even if the full frame stays the same.
    const auto placement = [this](const Platform::Screen &s) {
        return m_system.placementFrame ? m_system.placementFrame(s) : s.visibleFrame;
    };
    if (!WindowTilingAnimationController::displayGeometryMatches(displayID, screen.frame, placement(screen),
                                                                 found->displayID, found->frame, placement(*found)))
        return Reason::displayUnavailable;
    return std::nullopt;
}

} // namespace Vorazar
