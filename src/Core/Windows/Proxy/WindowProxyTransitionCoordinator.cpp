/*
 * Keeps the bookkeeping of proxy runs in step with the frame-animation slot. The constructor
 * registers a listener on the slot, and when the slot clears its run, the pending commit and the
 * preparation target are dropped together. A pending commit can be copied out before that and put
 * back afterwards, which is how frames outlive an interrupted run. The other methods forward to
 * the host, the slot or the proxy controller, and the controller may be absent.
 */
#include "Core/Windows/Proxy/WindowProxyTransitionCoordinator.h"

#include "Core/Accessibility/WindowAccessibilityExecutor.h"
#include "Core/Windows/FrameAnimationSlot.h"
#include "Core/Windows/Proxy/WindowProxyTransitionHost.h"
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"
#include "Features/Animations/Proxy/WindowProxyAnimationDriving.h"
#include "Features/Animations/Proxy/WindowProxyCommitGating.h"
#include "Features/Animations/WindowProxyPreparationTarget.h"

namespace Vorazar {

WindowProxyTransitionCoordinator::WindowProxyTransitionCoordinator(WindowProxyTransitionHost &host,
                                                                   FrameAnimationSlot &frameAnimation, System system,
                                                                   Lifetime::Token lifetime, Proxy proxy)
    : m_host(host)
    , m_frameAnimation(frameAnimation)
    , m_lifetime(std::move(lifetime))
    , m_accessibility(system.accessibility)
    , m_windowServer(system.windowServer)
    , m_scheduler(system.scheduler)
    , m_screenGeometry(system.screenGeometry)
    , m_preferences(system.preferences)
    , m_compositorAccessibility(std::move(system.compositorAccessibility))
    , m_frameTransactions(std::move(system.frameTransactions))
    , m_windowProxyAnimation(std::move(proxy.controller))
    , m_proxyDriver(std::move(proxy.driver))
    , m_proxyCommitGate(std::move(proxy.commitGate))
{
    // The listener holds a bare pointer to this object, so it is valid only until the destructor
    // replaces it.
    m_frameAnimation.setRunClearedListener([this] { clearRun(); });
}

// Installs an empty listener, so a slot that outlives the coordinator cannot call clearRun() on a
// destroyed object.
WindowProxyTransitionCoordinator::~WindowProxyTransitionCoordinator() { m_frameAnimation.setRunClearedListener({}); }

void WindowProxyTransitionCoordinator::restorePendingCommit(PendingCommit pending)
{
    // Element and frames are replaced as a pair, because the frames only mean something for the
    // window they were written to.
    m_pendingCompositorElement = std::move(pending.element);
    m_pendingCompositorFrames = std::move(pending.frames);
}

void WindowProxyTransitionCoordinator::forgetPendingCommit()
{
    m_pendingCompositorElement.reset();
    m_pendingCompositorFrames = {};
}

void WindowProxyTransitionCoordinator::clearRun()
{
    // Runs from inside the slot's clearing. Frames that must survive have to be read through
    // pendingCommit() before the slot is cleared.
    forgetPendingCommit();
    m_preparingProxyTarget.reset();
}

bool WindowProxyTransitionCoordinator::consumeRetargetReservation(const WindowProxyRetargetReservation &reservation)
{
    // Without a controller no reservation can be consumed, so the answer is false.
    return m_windowProxyAnimation && m_windowProxyAnimation->consumeRetargetReservation(reservation);
}

void WindowProxyTransitionCoordinator::finishImmediateRetargetReservation(
    const WindowProxyRetargetReservation &reservation)
{
    if (m_windowProxyAnimation)
        m_windowProxyAnimation->finishImmediateRetargetReservation(reservation);
}

bool WindowProxyTransitionCoordinator::masterEnabled() const { return m_host.masterEnabled(); }

bool WindowProxyTransitionCoordinator::isCurrentAnimation(const QUuid &id) const
{
    return m_frameAnimation.isCurrent(id);
}

WindowAccessibilityTarget WindowProxyTransitionCoordinator::animationTarget(Platform::AXElement element) const
{
    return m_host.animationTarget(element);
}

void WindowProxyTransitionCoordinator::diagnose(const QString &name, QMap<QString, QString> details)
{
    m_host.diagnose(name, std::move(details));
}

void WindowProxyTransitionCoordinator::logWindowing(LogLevel level, const QString &message) const
{
    m_host.logWindowing(level, message);
}

} // namespace Vorazar
