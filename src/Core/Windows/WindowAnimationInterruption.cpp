// Animation interruption and window identity: part of WindowManagerService. What a command does
// to the animation that is running when it arrives, and which window it acts on meanwhile.

#include "Core/Windows/WindowManagerService.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Features/Animations/WindowDragRestoreDriving.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Windows/Inventory/WindowMetadataMatcher.h"
#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"
#include "Core/Windows/Tiling/WindowTilingCoordinator.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/WindowAnimationTimeline.h"
#include "Features/Animations/WindowProxyPreparationTarget.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Platform/AXNames.h"
#include "Shared/Scheduler.h"

#include <QScopeGuard>
#include <algorithm>

namespace Vorazar {

using Platform::AXElement;

std::optional<AXElement> WindowManagerService::activePlacementTarget()
{
    // The moving window is only worth preferring while a proxy shows it in flight or prepares.
    const bool proxyActive = m_windowProxyAnimation && m_windowProxyAnimation->isActive();
    const std::shared_ptr<WindowProxyPreparationTarget> &preparingProxyTarget =
        m_proxyTransition->preparingProxyTarget();
    if (!proxyActive && !(preparingProxyTarget && preparingProxyTarget->acceptsUpdates()))
        return std::nullopt;
    const std::optional<AXElement> animated = m_frameAnimation->element();
    const std::optional<std::uint32_t> animatedWindowID = m_frameAnimation->windowID();
    if (!animated || !animatedWindowID)
        return std::nullopt;
    const std::optional<std::int32_t> pid = m_accessibility.processIdentifier(*animated);
    if (!pid || (m_excludesOwnProcess && *pid == m_workspace.currentProcessIdentifier()))
        return std::nullopt;
    const std::optional<std::int32_t> targetProcess =
        m_preferredTargetProcessIdentifier ? m_preferredTargetProcessIdentifier : frontmostProcessIdentifier();
    if (!targetProcess || *targetProcess != *pid)
        return std::nullopt;
    // Only while it is still its application's front window.
    namespace Option = Platform::WindowListOption;
    const QList<CGWindowListEntry> onScreen =
        CGWindowListEntry::copy(m_windowServer, Option::onScreenOnly | Option::excludeDesktopElements, 0);
    const auto front = std::find_if(onScreen.cbegin(), onScreen.cend(), [&](const CGWindowListEntry &entry) {
        return entry.processIdentifier == *targetProcess && entry.layer == 0;
    });
    if (front == onScreen.cend() || front->id != *animatedWindowID)
        return std::nullopt;
    return animated;
}

std::optional<WindowManagerService::AnimationInterruption>
WindowManagerService::interruptFrameAnimation(AXElement element)
{
    // A layout command closes the tiling stage, whatever runs.
    m_tiling->tilingAnimation().cancel();
    if (!m_frameAnimation->isActive())
        return std::nullopt;
    const bool wasTiling = m_tiling->interruptLiveTiling();
    const bool sameWindow = m_frameAnimation->element() == element;
    const std::optional<WindowTransitionIdentifier> transition = m_frameAnimation->transition();
    const std::optional<std::uint32_t> windowID = m_frameAnimation->windowID();
    // Superseded runs report themselves so; a run of another window ends cancelled.
    if ((sameWindow || wasTiling) && transition)
        m_supersededTransitionIDs.insert(transition->id);

    // The frames a proxy commit wrote stay for the next transition of the same window.
    WindowProxyTransitionCoordinator::PendingCommit pendingCommit = m_proxyTransition->pendingCommit();
    const std::optional<std::stop_source> task = m_frameAnimation->task();
    m_frameAnimation->clear();
    // Last, once the proxy is reserved, frozen or cancelled: a task waiting on its token resumes
    // inside this call and reports itself, finding a service and a proxy operation it no longer
    // owns (ending the operation first would leave nothing to carry on).
    const auto stopTask = qScopeGuard([&task] {
        if (task)
            task->request_stop();
    });

    WindowProxyAnimationController *const proxy = m_windowProxyAnimation.get();
    if (!sameWindow) {
        if (proxy)
            proxy->cancel(std::nullopt);
        return std::nullopt;
    }
    m_proxyTransition->restorePendingCommit(std::move(pendingCommit));

    AnimationInterruption interruption;
    interruption.windowID = windowID;
    interruption.transition = transition;
    std::optional<Rect> frame;
    if (proxy && proxy->isActive()) {
        // The stage already faded over the real window: nothing is left to continue.
        if (const std::optional<Rect> handedOff = proxy->completedHandoffFrame()) {
            proxy->cancel(std::nullopt);
            m_proxyTransition->forgetPendingCommit();
            interruption.frame = WindowAnimationTimeline::quantizedOrigin(*handedOff);
            interruption.completedHandoff = true;
            return interruption;
        }
        // The next transition carries the frozen proxy on from where it is shown.
        if (const std::optional<WindowProxyRetargetReservation> reservation = proxy->reserveForRetarget()) {
            interruption.frame = WindowAnimationTimeline::quantizedOrigin(reservation->frame);
            interruption.retargetReservation = reservation;
            return interruption;
        }
        // Otherwise the proxy is frozen where it shows the window and the real window is
        // committed there, on the worker ahead of the next transition's writes.
        const std::function<bool(Rect)> commit = [handle = weakHandle(), element](Rect shown) {
            WindowManagerService *self = handle.get();
            if (!self || !self->masterEnabled())
                return false;
            const std::optional<Rect> current = self->windowFrame(element);
            if (!current)
                return false;
            self->writeAndRaise(shown, element, *current);
            self->invalidateCachedCGWindowMetadata();
            self->invalidateCachedRunningApplications();
            return true;
        };
        frame = proxy->interrupt(commit);
        if (!frame)
            frame = windowFrame(element);
    } else {
        interruption.allowsFreshCompositor = windowID && proxy && proxy->canStartWarmCompositor(windowID);
        if (proxy)
            proxy->cancel(windowID);
        frame = windowFrame(element);
    }
    if (!frame)
        return std::nullopt;
    interruption.frame = WindowAnimationTimeline::quantizedOrigin(*frame);
    return interruption;
}

void WindowManagerService::cleanUpInterruption(const std::optional<AnimationInterruption> &interruption)
{
    // A reservation no transition consumed ends the frozen proxy.
    if (interruption && interruption->retargetReservation && m_windowProxyAnimation)
        m_windowProxyAnimation->cancelRetargetReservation(*interruption->retargetReservation);
    if (!m_frameAnimation->isActive())
        m_proxyTransition->forgetPendingCommit();
}

void WindowManagerService::recordSplitCycleProgress(WindowAction cycleAction, WindowAction resolvedAction,
                                                    AXElement element)
{
    if (!isSplitCycle(cycleAction))
        return;
    m_splitCycleProgress = SplitCycleProgress{element, cycleAction, resolvedAction, m_scheduler.uptime()};
}

std::optional<std::uint32_t> WindowManagerService::windowIdentifier(AXElement element, const Rect &frame)
{
    if (m_interactionBackend.windowIdentifier)
        return m_interactionBackend.windowIdentifier(element, frame);
    const AccessibilityElement window(m_accessibility, element);
    const std::optional<std::int32_t> pid = window.processIdentifier();
    if (!pid)
        return std::nullopt;
    if (const std::optional<std::uint32_t> own = window.windowServerIdentifier()) {
        if (WindowExactIdentityPolicy::accepts(CGWindowListEntry::window(m_windowServer, *own, *pid), *pid))
            return own;
    }
    const WindowMetadataMatchRequest request{*pid, window.stringAttribute(Platform::AXName::title).value_or(QString()),
                                             frame, std::nullopt};
    const auto match = [&]() -> std::optional<std::uint32_t> {
        const std::shared_ptr<const WindowMetadataBuckets> buckets = cachedWindowMetadataBuckets();
        return WindowMetadataMatcher::assignments({request}, buckets->candidatesByPID.value(*pid)).value(0);
    };
    if (const std::optional<std::uint32_t> found = match())
        return found;
    // The cached list may predate the window.
    invalidateCachedCGWindowMetadata();
    invalidateCachedRunningApplications();
    return match();
}

void WindowManagerService::cancelAnimations()
{
    cancelFrameAnimation(false);
    // The entries stay until their restores end; each finds it no longer owns its window.
    for (DragRestoreInFlight &restore : m_dragRestoresInFlight)
        restore.owned = false;
    m_dragRestoreDriver->cancel();
}

} // namespace Vorazar
