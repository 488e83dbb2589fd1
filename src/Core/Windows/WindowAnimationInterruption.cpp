// Animation interruption and window identity: part of WindowManagerService. What a command does
// to the animation that is running when it arrives, and which window it acts on meanwhile.

#include "Core/Windows/WindowManagerService.h"
#include "Features/Animations/WindowDragRestoreDriving.h"

#include "Core/Accessibility/AccessibilityElement.h"
#include "Core/Windows/WindowMetadataMatcher.h"
#include "Features/Animations/WindowAnimationTimeline.h"
#include "Features/TilingAnimation/WindowTilingAnimationController.h"
#include "Platform/AXNames.h"
#include "Shared/Scheduler.h"

namespace Vorazar {

using Platform::AXElement;

std::optional<AXElement> WindowManagerService::activePlacementTarget()
{
    // The moving window is only worth preferring while a proxy shows it in flight; this build
    // has no proxy animator, so the focused window is always the one.
    constexpr bool proxyAnimationActive = false;
    if (!proxyAnimationActive)
        return std::nullopt;
    if (!m_frameAnimationIdentifier || !m_frameAnimationElement || !m_frameAnimationWindowID)
        return std::nullopt;
    return m_frameAnimationElement;
}

std::optional<WindowManagerService::AnimationInterruption>
WindowManagerService::interruptFrameAnimation(AXElement element)
{
    // A layout command closes the tiling stage, whatever runs.
    m_tilingAnimation->cancel();
    if (!m_frameAnimationIdentifier)
        return std::nullopt;
    const bool wasTiling = m_isTilingAnimation;
    m_isTilingAnimation = false;
    const bool sameWindow = m_frameAnimationElement && *m_frameAnimationElement == element;
    const std::optional<WindowTransitionIdentifier> transition = m_frameAnimationTransition;
    const std::optional<std::uint32_t> windowID = m_frameAnimationWindowID;
    // Superseded runs report themselves so; a run of another window ends cancelled.
    if ((sameWindow || wasTiling) && transition)
        m_supersededTransitionIDs.insert(transition->id);

    const std::optional<std::stop_source> task = m_frameAnimationTask;
    clearCurrentRun();
    // Last: a task waiting on its token resumes inside this call and reports itself, finding a
    // service it no longer owns.
    if (task)
        task->request_stop();

    if (!sameWindow)
        return std::nullopt;
    const std::optional<Rect> frame = windowFrame(element);
    if (!frame)
        return std::nullopt;
    AnimationInterruption interruption;
    interruption.frame = WindowAnimationTimeline::quantizedOrigin(*frame);
    interruption.windowID = windowID;
    interruption.transition = transition;
    return interruption;
}

void WindowManagerService::cleanUpInterruption(const std::optional<AnimationInterruption> &interruption)
{
    // A held proxy would be released here; this build has no proxy animator to hold one.
    Q_UNUSED(interruption);
    if (!m_frameAnimationIdentifier) {
        m_pendingCompositorElement.reset();
        m_pendingCompositorFrames = {};
    }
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
    const WindowMetadataMatchRequest request{*pid, window.stringAttribute(Platform::AXName::title).value_or(QString()), frame,
                                             std::nullopt};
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
