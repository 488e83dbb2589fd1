// Waiting until a stage's panels show their current content, then publishing the backdrop
// coverage that was on screen.
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Core/Overlays/Layer.h"
#include "Core/Overlays/WindowAnimationPresentation.h"
#include "Core/Overlays/WindowAnimationPresentationBarrier.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace Vorazar {

namespace {

using Session = WindowProxyAnimationController::AnimationSession;

// One panel's barrier; the barrier lives as long as its wait.
QCoro::Task<bool> presentOn(Scheduler *scheduler, double limit, std::shared_ptr<WindowProxyStagePanel> panel,
                            std::function<bool()> isCurrent, std::function<bool()> hasPresentation,
                            std::stop_token token)
{
    // The panel comes in by value as a shared pointer, so the coroutine's own frame keeps it alive
    // while suspended, even if its surface lets go of it.
    WindowAnimationPresentationBarrier barrier(*scheduler, limit);
    auto wait = barrier.wait(*panel, std::move(isCurrent), std::move(hasPresentation), std::move(token));
    co_return co_await wait;
}

// The surface at an index of a session that still exists and is open.
Session *openSurface(const std::weak_ptr<Session> &session, qsizetype index)
{
    // Looked up afresh on each call, because surfaces may close or the list may shrink during a
    // wait; an index past the end gives null. The caller gets a plain pointer without ownership
    // and should use it at once, not keep it across a suspension.
    const auto held = session.lock();
    if (!held)
        return nullptr;
    const auto surfaces = held->surfaces();
    Session *surface = index < surfaces.size() ? surfaces[index] : nullptr;
    return surface && !surface->isClosed ? surface : nullptr;
}

} // namespace

// Returns true once every surface's panel has presented, the requested coverage is unchanged and
// published, and any kept stage of another session has been retired. The controller or the session
// can go away at each co_await, so both are checked again after every one.
QCoro::Task<bool> WindowProxyAnimationController::waitForStagePresentation(std::weak_ptr<AnimationSession> session,
                                                                           std::uint64_t ownerGeneration,
                                                                           std::stop_token cancellation)
{
    const Lifetime::Token alive = m_alive;
    // The lifetime token is tested first because the rest reads members through `this`. The stage
    // counts as current only while its session is the active one and carries the caller's
    // generation.
    const auto isCurrentStage = [this, alive, session, ownerGeneration, cancellation] {
        if (alive.expired())
            return false;
        const auto held = session.lock();
        return held && isCurrent(ownerGeneration, cancellation) && m_activeSession == held
            && held->generation == ownerGeneration;
    };
    if (!isCurrentStage())
        co_return false;

    // Backdrops still being captured are installed before anything is shown.
    auto deferred = awaitDeferredBackdrops(session.lock(), isCurrentStage, cancellation);
    if (!co_await deferred || alive.expired())
        co_return false;

    auto held = session.lock();
    if (!held)
        co_return false;
    // The coverage asked for at this moment, one entry per surface in list order. It is compared
    // with the surfaces by index after the wait.
    QList<QList<Rect>> requested;
    std::vector<WindowAnimationPresentation::Wait> waits;
    Scheduler *scheduler = &m_scheduler;
    const auto surfaces = held->surfaces();
    for (qsizetype index = 0; index < surfaces.size(); ++index) {
        Session *surface = surfaces[index];
        requested << surface->backdropCoverage;
        const auto panel = surface->panel;
        // Holds the weak session and an index instead of the surface pointer, so a surface that
        // has closed or gone simply reads as not presented.
        const auto hasPresentation = [session, index] {
            Session *shown = openSurface(session, index);
            return shown && shown->panel && shown->panel->isVisible() && shown->host && shown->rootLayer
                && shown->rootLayer->presentation(shown->host->mediaTime()).has_value()
                && shown->panel->hasPresentation();
        };
        waits.push_back(
            [scheduler, limit = m_presentationDeadline, panel, isCurrentStage, hasPresentation](std::stop_token token) {
                // A surface without a panel adds a wait that ends false at once, so it is not
                // skipped and taken as shown. The lambda captures nothing, so its coroutine does
                // not depend on the temporary lambda object.
                if (!panel)
                    return []() -> QCoro::Task<bool> { co_return false; }();
                return presentOn(scheduler, limit, panel, isCurrentStage, hasPresentation, std::move(token));
            });
    }
    held->awaitsPresentation = true;
    held.reset(); // held weakly while waiting

    auto all = WindowAnimationPresentation::waitForAll(std::move(waits), isCurrentStage, cancellation);
    const bool presented = co_await all;
    if (alive.expired())
        co_return false;
    // Done before the result is looked at, so that a failed or cancelled wait releases the held
    // backdrops too.
    if (const auto waited = session.lock())
        releaseHeldDeferredBackdrops(*waited);
    if (!presented || !isCurrentStage())
        co_return false;

    // What was seen must still be what is asked for.
    held = session.lock();
    // The lock cannot be empty here: isCurrentStage has just locked the same session, which
    // m_activeSession also holds, and nothing suspends in between.
    const auto shown = held->surfaces();
    if (shown.size() != requested.size())
        co_return false;
    for (qsizetype index = 0; index < shown.size(); ++index) {
        if (shown[index]->backdropCoverage != requested[index])
            co_return false;
    }
    // A second loop, so that publishing is all or nothing. If the second of two surfaces had
    // changed its coverage, the first would not have been marked as published either.
    for (qsizetype index = 0; index < shown.size(); ++index)
        shown[index]->publishedBackdropCoverage = requested[index];

    // A kept stage of this window is retired once the new one shows the window where it does,
    // on panels with the same frames, so that closing it changes nothing on screen.
    if (!m_preparationBridge || m_preparationBridge->session == held)
        co_return true;
    const auto entry = currentWindowEntry(held->windowID);
    if (!entry || !held->preparationHandoffPose)
        co_return false;
    // Maps each display to the frame of its new panel for the comparison with the kept stage.
    // Surfaces without a panel are left out here but still appear in the reported display IDs.
    WindowProxyPreparationHandoff::DisplayFrames replacement;
    QStringList displayIDs;
    for (const Session *surface : shown) {
        if (surface->panel)
            replacement.insert(surface->displayID, surface->panel->frame());
        displayIDs << QString::number(surface->displayID);
    }
    const Rect source = entry->bounds.value_or(Rect::null());
    const PreparationBridge &bridge = *m_preparationBridge;
    if (!bridge.contract.canRetire(ownerGeneration, held->windowID, ownerProcess(*entry), source,
                                   *held->preparationHandoffPose, currentDisplayFrames(), primaryDisplayHeight(),
                                   replacement))
        co_return false;
    // The bridge is moved out of the member before its session is closed, so code reached from
    // closeSession no longer finds it there. The `bridge` reference above points into that member
    // and must not be used from here on.
    const PreparationBridge retired = *std::exchange(m_preparationBridge, std::nullopt);
    closeSession(*retired.session);
    reportEvent(QStringLiteral("proxy_preparation_handoff_retired"), retired.request, ownerGeneration, std::nullopt,
                std::nullopt,
                {{QStringLiteral("source_frame"), IssueDemoEvent::describe(source)},
                 {QStringLiteral("presentation_frame"), IssueDemoEvent::describe(*held->preparationHandoffPose)},
                 {QStringLiteral("stage_display_ids"), displayIDs.join(QLatin1Char(','))}},
                std::nullopt, cancellation);
    co_return true;
}

} // namespace Vorazar
