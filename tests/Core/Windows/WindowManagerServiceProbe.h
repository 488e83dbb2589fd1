/*
 * Lets tests put a window service into a chosen state, run one internal step of it or of its
 * tiling coordinator, and look at the answer. The probe keeps no state of its own: it works on the
 * live service through a reference, so the service must outlive the probe, and whatever a setter
 * changes stays changed for later calls. For the tiling steps a test usually begins with
 * startLiveTiling, which records participants and makes a new identity current. The steps that
 * take an identifier can then be given that identity or another one. Steps that return a task hand
 * it to the test, which has to wait for its result.
 */
#pragma once

#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/WindowActionResultDelivery.h"
#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/Animations/WindowProxyPreparationTarget.h"

#include <memory>
#include <utility>

namespace Vorazar::Testing {

// Sets the window service's state that only later subsystems fill in (a proxy still preparing,
// drag-away restores, screen capture) and reads back what has no accessor.
class WindowManagerServiceProbe {
public:
    explicit WindowManagerServiceProbe(WindowManagerService &service)
        : m_service(service)
    {
    }

    void setPreparingProxyTarget(std::shared_ptr<WindowProxyPreparationTarget> target)
    {
        m_service.m_proxyTransition->m_preparingProxyTarget = std::move(target);
    }
    void addDragRestore(const QUuid &key, WindowManagerService::DragRestoreInFlight restore)
    {
        m_service.m_dragRestoresInFlight.insert(key, std::move(restore));
    }
    void setScreenCaptureAvailable(bool available)
    {
        // The answer is captured by value and fixed until the next call here, which replaces the
        // whole function; a test that wants capture to become unavailable midway has to call
        // again.
        m_service.m_screenCaptureAvailable = [available] { return available; };
    }
    bool isSplitCyclePending() const { return m_service.m_pendingSplitCycleIntent.isPending(); }
    // A placement onto an explicit visible frame, as a drop onto a display asks for it.
    bool placeOnto(WindowAction action, Platform::AXElement element, Rect targetVisibleFrame)
    {
        auto result = std::make_shared<WindowActionResultDelivery>(nullptr);
        // The empty optionals leave the target visible frame as the only placement detail given
        // beyond the action, the element and the snap-drop mode.
        const bool accepted =
            m_service.applyPlacement(action, element, WindowTransitionFallbackMode::snapDrop, std::nullopt,
                                     targetVisibleFrame, std::nullopt, std::nullopt, std::nullopt, result);
        // The delivery hears whether the request was accepted only after applyPlacement has
        // returned. The caller gets that same answer: acceptance of the request, not proof that
        // the window reached its frame.
        result->finishSubmission(accepted);
        return accepted;
    }

    // Makes the windows the participants of a live tiling of the display; answers its identity.
    QUuid startLiveTiling(std::uint32_t displayID, QList<WindowDescriptor> windows)
    {
        const QUuid identifier = QUuid::createUuid();
        tiling().m_isTilingAnimation = true;
        // The list is moved into the stored pair, so from here on the participants must be read
        // from the coordinator's member and no longer from `windows`.
        tiling().m_activeTilingParticipants = std::pair(displayID, std::move(windows));
        // Current without a task or a transition of its own, as a run that carried a stage on.
        QList<Platform::AXElement> elements;
        // A window without an accessibility element stays a participant but adds nothing to the
        // frame animation's elements: three windows, one of them without an element, give three
        // participants and two elements. The const view keeps the loop from detaching the shared
        // list.
        for (const WindowDescriptor &window : std::as_const(tiling().m_activeTilingParticipants->second))
            if (window.element)
                elements << *window.element;
        m_service.m_frameAnimation->becomeCurrentTiling(identifier, {}, elements);
        m_service.m_frameAnimation->release();
        return identifier;
    }
    std::optional<WindowTransitionIdentifier> frameAnimationTransition() const
    {
        return m_service.m_frameAnimation->transition();
    }
    // Drops the participants alone. The tiling flag and the identity that startLiveTiling made
    // current stay as they were, so the coordinator is left animating with no participants
    // recorded.
    void clearActiveTilingParticipants() { tiling().m_activeTilingParticipants.reset(); }
    using RemovalSurvivors = WindowTilingCoordinator::RemovalSurvivors;
    QCoro::Task<std::optional<RemovalSurvivors>> removalSurvivors(QList<WindowDescriptor> participants,
                                                                  QUuid identifier)
    {
        // A static step that gets the coordinator as a weak handle, with the unused inputs left
        // empty. The participants are passed by value, so the task does not depend on the test's
        // list while it is suspended.
        return WindowTilingCoordinator::tilingRemovalSurvivors(tiling().weakHandle(), std::move(participants), nullptr,
                                                               std::nullopt, std::nullopt, identifier, {});
    }
    QCoro::Task<std::optional<WindowTilingPreparationRetry::RemovalProof>>
    preparationRemovalProof(QList<WindowDescriptor> windows, Platform::Screen screen, QUuid identifier,
                            int observedCount)
    {
        // The screen must have a display ID, since it is dereferenced without a check. The other
        // displays' frames are worked out in a statement of their own because the next call moves
        // the screen away.
        const QList<Rect> others = m_service.m_screenGeometry.accessibilityFramesOfDisplaysOtherThan(*screen.displayID);
        return tiling().tilingPreparationRemovalProof(std::move(windows), std::move(screen), others, identifier,
                                                      observedCount);
    }
    std::optional<QList<std::uint32_t>> survivorOrder(const QList<WindowDescriptor> &previous,
                                                      const QList<WindowDescriptor> &current,
                                                      QMap<QString, QString> *verdict)
    {
        // The details reach the test through the callback, which overwrites `*verdict` each time
        // it is called and leaves it untouched otherwise. The pointer must therefore be valid for
        // the whole call.
        return tiling().tilingSurvivorOrder(
            previous, current, [verdict](QMap<QString, QString> details) { *verdict = std::move(details); });
    }
    std::optional<QList<WindowDescriptor>> retainedParticipants(std::optional<std::uint32_t> displayID,
                                                                const QList<WindowDescriptor> &candidates)
    {
        return tiling().retainedTilingParticipants(displayID, candidates);
    }
    // Whether the live stage was taken over for the windows.
    bool reserveSurvivors(const QList<WindowDescriptor> &windows, const Platform::Screen &screen)
    {
        WindowTransitionIdentifier transition;
        transition.id = QUuid::createUuid();
        // Each call reserves under a new transition ID. The reservation itself is dropped here, so
        // a test learns whether there was one but not what it held.
        return tiling().reserveTilingSurvivors(windows, screen, transition).has_value();
    }
    // The survivors' verification of a tiling run that carries the stage to them.
    QCoro::Task<bool> verifySurvivors(std::shared_ptr<WindowTilingStage> stage, QList<WindowDescriptor> previous,
                                      QList<WindowDescriptor> survivors, QList<std::optional<Rect>> sources,
                                      Platform::Screen screen, QUuid identifier, std::stop_token token = {})
    {
        WindowTransitionIdentifier transition;
        transition.id = QUuid::createUuid();
        // The stage, the previous participants and the survivors travel together in one aggregate
        // whose last member stays empty. The default stop token belongs to no stop source, so the
        // run can be cancelled only when a test passes a token of its own.
        return WindowTilingCoordinator::verifyTilingSurvivors(
            tiling().weakHandle(), {std::move(stage), std::move(previous), std::move(survivors), {}},
            std::move(sources), std::move(screen), identifier, transition, std::move(token));
    }
    bool canCarryStage(const std::shared_ptr<WindowTilingStage> &stage, const QList<WindowDescriptor> &participants,
                       const QList<WindowTilingAnimationController::Item> &settled, WindowAction action,
                       bool retainingSurvivors, const QSet<std::uint32_t> &minimized,
                       WindowTilingPreparationRetry::DisplayBinding binding)
    {
        return tiling().canCarryTilingStage(stage, participants, settled, action, retainingSurvivors, minimized,
                                            binding);
    }
    std::optional<QList<std::uint32_t>> minimizedSurvivorOrder(const QList<WindowDescriptor> &previous,
                                                               const QList<WindowDescriptor> &current,
                                                               const QSet<std::uint32_t> &minimized)
    {
        return tiling().tilingMinimizedSurvivorOrder(previous, current, minimized);
    }

private:
    WindowTilingCoordinator &tiling() { return *m_service.m_tiling; }

    WindowManagerService &m_service;
};

} // namespace Vorazar::Testing
