// Dock hover, Dock flick and window shake: part of MouseInteractionService. Every delayed step
// is a scheduler timer that holds a token of the service, clears its own field when it runs and
// checks again that it still applies, so a stale one does nothing.

#include "Core/Input/MouseInteractionService.h"

#include "Core/Input/DockFlickRecognitionPolicy.h"
#include "Core/Windows/WindowManagerService.h"
#include "Features/DockPreviews/DockHitTesterInterface.h"
#include "Features/DockPreviews/DockPreviewBehavior.h"
#include "Features/DockPreviews/DockPreviewControllerInterface.h"
#include "Features/EdgeSnap/EdgePreviewControllerInterface.h"
#include "Features/SnapIsland/SnapIslandControllerInterface.h"
#include "Preferences/PreferencesStore.h"

#include <cmath>

namespace Vorazar {

namespace FlickPolicy = DockFlickRecognitionPolicy;

namespace {

// In seconds. The throttle applies to pointer samples; a retry passes it, as updateDockHover skips
// the check when isRetry is true.
constexpr double dockHitTestThrottle = 0.07;
constexpr double dockHitTestRetryInterval = 0.08;
constexpr double dockDismissalDelay = 0.2;
constexpr double dockMenuWatchInterval = 0.1;

} // namespace

// --- Work items ------------------------------------------------------------------------------

TimerId MouseInteractionService::afterDelay(double seconds, std::function<void(MouseInteractionService &)> work)
{
    // The work gets the service as an argument, so callers capture plain values and the token is
    // checked in this one place.
    return m_scheduler.after(seconds, [this, alive = Lifetime::Token(m_lifetime), work = std::move(work)] {
        if (!alive.expired())
            work(*this);
    });
}

void MouseInteractionService::cancelWorkItem(std::optional<TimerId> &item)
{
    if (item)
        m_scheduler.cancel(*item);
    // The schedule methods for retry, dismissal and menu watch return early when their field is
    // set, so a cancelled id left here would block them.
    item.reset();
}

QString MouseInteractionService::applicationName(const Platform::RunningApplication &application)
{
    if (application.bundleIdentifier)
        return *application.bundleIdentifier;
    if (application.localizedName)
        return *application.localizedName;
    return QStringLiteral("unknown");
}

// --- Dock hover ------------------------------------------------------------------------------

void MouseInteractionService::updateDockHover(Point point, bool isRetry)
{
    if (!isFeatureEnabled(ProductFeature::dockPreview) || m_dockHitTester.isApplicationExposeActive()) {
        dismissDockPreview(false);
        return;
    }
    // During a window drag this method neither opens nor dismisses a preview.
    if (m_dragWindow)
        return;
    const bool inBand = m_options.isDockHit(point);
    // The menu query is made only when the Dock band, a preview or a pending hover is involved;
    // other pointer moves skip it.
    if ((inBand || m_dockPreview.isVisible() || m_pendingDockPID) && isDockContextMenuActive()) {
        dismissDockPreview(false);
        return;
    }
    // Being inside the preview counts as hovering: the pending dismissal is cancelled, and a
    // preview already on its way out is asked to stay.
    if (m_dockPreview.isVisible() && DockPreviewBehavior::containsPreview(point, m_dockPreview.frame())) {
        cancelDockHover();
        cancelDockHitTestRetry();
        cancelDockDismissal(true);
        return;
    }
    if (!inBand) {
        cancelDockHover();
        cancelDockHitTestRetry();
        // The delay gives the pointer 0.2 s to cross from the icon to the preview, and
        // runDockDismissal then looks again at where it is.
        scheduleDockDismissal();
        return;
    }
    const double now = m_scheduler.uptime();
    // A sample 0.05 s after the last hit test is skipped, one 0.08 s after it is tested. A skipped
    // sample may still start the dismissal, which does its own hit test when due.
    if (!isRetry && now - m_lastDockHitTest <= dockHitTestThrottle) {
        scheduleDockDismissal();
        return;
    }
    m_lastDockHitTest = now;

    const auto hit = m_dockHitTester.dockApplication(point);
    if (!hit) {
        // A miss on a pointer move may start the attempts afresh; a miss on a retry may not, or
        // retries would renew themselves without end.
        scheduleDockHitTestRetry(!isRetry);
        scheduleDockDismissal();
        return;
    }
    const std::int32_t pid = hit->application.processIdentifier;
    // A closing preview is resumed only over the icon it belongs to; over another icon just the
    // timer stops.
    cancelDockDismissal(pid == m_dockPreview.hoveredProcessIdentifier());
    cancelDockHitTestRetry();
    const auto visible = m_dockPreview.isVisible() ? m_dockPreview.hoveredProcessIdentifier() : std::nullopt;
    switch (DockPreviewBehavior::hoverDecision(pid, m_pendingDockPID, visible)) {
    case DockPreviewHoverDecision::keepVisible:
        cancelDockHover();
        return;
    case DockPreviewHoverDecision::keepPending:
        // The running timer is left alone. Restarting it on each move would put the preview off
        // for as long as the pointer moves within the icon.
        return;
    case DockPreviewHoverDecision::schedule:
        break;
    }
    // Set before runDockHover, which does nothing unless this field matches its pid.
    m_pendingDockPID = pid;
    cancelWorkItem(m_dockHoverWorkItem);
    cancelWorkItem(m_dockPrefetchWorkItem);
    const double setting = m_preferences.dockHoverDelay.value();
    // NaN and negative settings become 0, which shows the preview at once: -0.3 gives 0, while 0.4
    // stays 0.4.
    const double delay = std::isnan(setting) ? 0 : std::max(setting, 0.0);
    const Rect itemFrame = hit->itemFrame;
    if (delay == 0) {
        runDockHover(pid, itemFrame);
        return;
    }
    scheduleDockPrefetch(pid, delay);
    m_dockHoverWorkItem = afterDelay(delay, [pid, itemFrame](MouseInteractionService &self) {
        self.m_dockHoverWorkItem.reset();
        self.runDockHover(pid, itemFrame);
    });
}

void MouseInteractionService::runDockHover(std::int32_t pid, const Rect &itemFrame)
{
    // Hovering another icon during the delay replaces the pending pid, and leaving the Dock clears
    // it, so a late run stops here.
    if (!isFeatureEnabled(ProductFeature::dockPreview) || m_pendingDockPID != pid
        || m_dockHitTester.isApplicationExposeActive())
        return;
    cancelWorkItem(m_dockHoverWorkItem);
    // The pointer is read again because it may have moved since the hover was scheduled.
    const Point pointer = m_options.currentPointerLocation();
    if (!itemFrame.contains(pointer) && !m_options.isDockHit(pointer)) {
        m_pendingDockPID.reset();
        return;
    }
    const auto hit = m_dockHitTester.dockApplication(pointer);
    if (!hit || hit->application.processIdentifier != pid) {
        // Cleared so that the retry does not find this pid still pending and wait for a timer that
        // has already run.
        m_pendingDockPID.reset();
        scheduleDockHitTestRetry(true);
        return;
    }
    m_pendingDockPID.reset();
    // Kept for dockPreviewItemRemains, which later checks that the same icon is still at this
    // place.
    m_dockPreviewItemFrame = hit->itemFrame;
    m_dockPreview.show(pid, hit->itemFrame);
    if (m_dockPreview.isVisible() && m_onFeatureUsed)
        m_onFeatureUsed(ProductFeature::dockPreview);
    scheduleDockMenuWatch();
    diagnose(QStringLiteral("dock_preview_shown"), pointer,
             {{QStringLiteral("app"), applicationName(hit->application)}});
}

void MouseInteractionService::scheduleDockPrefetch(std::int32_t pid, double hoverDelay)
{
    if (!isFeatureEnabled(ProductFeature::dockPreview))
        return;
    // Without a prefetch delay for this hover delay, the preview is shown with no prepare before
    // it.
    const auto delay = DockPreviewBehavior::prefetchDelay(hoverDelay);
    if (!delay)
        return;
    m_dockPrefetchWorkItem = afterDelay(*delay, [pid](MouseInteractionService &self) {
        if (!self.isFeatureEnabled(ProductFeature::dockPreview) || self.m_pendingDockPID != pid
            || self.m_dockHitTester.isApplicationExposeActive())
            return;
        self.m_dockPrefetchWorkItem.reset();
        self.m_dockPreview.prepare(pid);
    });
}

void MouseInteractionService::scheduleDockHitTestRetry(bool resetExhaustedAttempts)
{
    // A pending retry is not pushed back by further misses.
    if (!isFeatureEnabled(ProductFeature::dockPreview) || m_dockHitTestRetryWorkItem)
        return;
    // True once the next attempt would pass the maximum. If that were 3, a count of 3 would go
    // back to 0 and a count of 2 would be kept.
    if (resetExhaustedAttempts && m_dockHitTestRetryAttempt + 1 > DockPreviewBehavior::maximumHitTestRetryAttempts)
        m_dockHitTestRetryAttempt = 0;
    const auto next = DockPreviewBehavior::nextHitTestRetryAttempt(m_dockHitTestRetryAttempt);
    if (!next)
        return;
    m_dockHitTestRetryAttempt = *next;
    m_dockHitTestRetryWorkItem = afterDelay(dockHitTestRetryInterval, [](MouseInteractionService &self) {
        if (!self.isFeatureEnabled(ProductFeature::dockPreview))
            return;
        self.m_dockHitTestRetryWorkItem.reset();
        self.updateDockHover(self.m_options.currentPointerLocation(), true);
    });
}

void MouseInteractionService::scheduleDockDismissal()
{
    // A dismissal already counting down is not restarted, so moving about outside the Dock does
    // not prolong the preview.
    if (!m_dockPreview.isVisible() || m_dockDismissWorkItem)
        return;
    m_dockDismissWorkItem = afterDelay(dockDismissalDelay, [](MouseInteractionService &self) {
        self.m_dockDismissWorkItem.reset();
        self.runDockDismissal();
    });
}

void MouseInteractionService::runDockDismissal()
{
    if (!isFeatureEnabled(ProductFeature::dockPreview)) {
        dismissDockPreview(false);
        return;
    }
    const Point pointer = m_options.currentPointerLocation();
    // The pointer reached the preview in time. No new timer starts here; the next sample outside
    // schedules one.
    if (DockPreviewBehavior::containsPreview(pointer, m_dockPreview.frame()))
        return;
    if (m_options.isDockHit(pointer)) {
        const auto hit = m_dockHitTester.dockApplication(pointer);
        if (hit && hit->application.processIdentifier == m_dockPreview.hoveredProcessIdentifier())
            return;
        // Another icon's hover may be pending: it stays.
        cancelDockMenuWatch();
        m_dockPreview.hide(true, true);
        return;
    }
    dismissDockPreview(true);
}

void MouseInteractionService::scheduleDockMenuWatch()
{
    if (!isFeatureEnabled(ProductFeature::dockPreview) || m_dockMenuWatchWorkItem)
        return;
    // The watch is a chain of single timers, renewed while the preview is visible, no Dock menu
    // shows and the icon is still in place. It ends by not scheduling the next one.
    m_dockMenuWatchWorkItem = afterDelay(dockMenuWatchInterval, [](MouseInteractionService &self) {
        // Cleared first, since scheduleDockMenuWatch refuses while the field is set.
        self.m_dockMenuWatchWorkItem.reset();
        if (!self.isFeatureEnabled(ProductFeature::dockPreview) || !self.m_dockPreview.isVisible())
            return;
        if (self.m_dockHitTester.isShowingContextMenu() || !self.dockPreviewItemRemains())
            self.dismissDockPreview(false);
        else
            self.scheduleDockMenuWatch();
    });
}

bool MouseInteractionService::dockPreviewItemRemains()
{
    const auto pid = m_dockPreview.hoveredProcessIdentifier();
    // Tests the centre of the stored frame, not the pointer, which may be inside the preview by
    // now. Another process or none at that spot means the icon has moved or gone.
    const auto hit = m_dockHitTester.dockApplication(m_dockPreviewItemFrame.center());
    return pid && hit && hit->application.processIdentifier == *pid;
}

bool MouseInteractionService::isDockContextMenuActive()
{
    std::optional<double> sincePress;
    if (m_dockContextMenuPressTime)
        sincePress = m_scheduler.uptime() - *m_dockContextMenuPressTime;
    if (DockPreviewBehavior::suppressesPreview(m_dockHitTester.isShowingContextMenu(), sincePress))
        return true;
    // Once suppression is over the press is forgotten, so later calls no longer take it into
    // account.
    m_dockContextMenuPressTime.reset();
    return false;
}

void MouseInteractionService::handleContextMenuPress(Point point)
{
    if (m_options.isDockHit(point)) {
        // Recorded so that isDockContextMenuActive can count the press even when the hit tester
        // reports no menu.
        m_dockContextMenuPressTime = m_scheduler.uptime();
        dismissDockPreview(false);
    } else if (m_dockPreview.isVisible()) {
        dismissDockPreview(false);
    }
}

void MouseInteractionService::cancelDockHover()
{
    // Both timers serve the pending pid and are of no use without it.
    m_pendingDockPID.reset();
    cancelWorkItem(m_dockHoverWorkItem);
    cancelWorkItem(m_dockPrefetchWorkItem);
}

void MouseInteractionService::cancelDockHitTestRetry()
{
    cancelWorkItem(m_dockHitTestRetryWorkItem);
    m_dockHitTestRetryAttempt = 0;
}

void MouseInteractionService::cancelDockDismissal(bool resumePreview)
{
    cancelWorkItem(m_dockDismissWorkItem);
    // runDockDismissal stops the menu watch before hiding, so a preview that is brought back needs
    // a new one.
    if (resumePreview && m_dockPreview.cancelDismissal())
        scheduleDockMenuWatch();
}

void MouseInteractionService::cancelDockMenuWatch() { cancelWorkItem(m_dockMenuWatchWorkItem); }

void MouseInteractionService::dismissDockPreview(bool animated)
{
    // A hover or retry timer left running could open the preview again after the hide below.
    cancelDockHover();
    cancelDockHitTestRetry();
    cancelDockDismissal(false);
    cancelDockMenuWatch();
    m_dockPreview.hide(animated, true);
}

// --- Dock flick ------------------------------------------------------------------------------

void MouseInteractionService::recordDockFlickPress(const PointerEvent &event, Point point)
{
    if (!isFeatureEnabled(ProductFeature::flickDock) || m_dockHitTester.isApplicationExposeActive()
        || !FlickPolicy::acceptsClickCount(event.clickCount) || !m_options.isDockHit(point)
        || FlickPolicy::isBlocked(event.modifierFlags))
        return;
    const auto application = m_dockHitTester.application(point);
    // Checked at the press, so that a click that brings an application forward is not also taken
    // as a flick that minimizes it.
    if (!application || application->processIdentifier != m_windowManager.frontmostProcessIdentifier())
        return;
    const std::int32_t pid = application->processIdentifier;
    if (!m_windowManager.hasMinimizableVisibleWindows(pid))
        return;
    // This only arms the flick; handleDockFlickRelease makes the decision.
    m_pendingDockFlick = DockFlickGesture{pid, point, m_scheduler.uptime()};
    cancelDockHover();
    cancelDockHitTestRetry();
    cancelDockDismissal(true);
}

void MouseInteractionService::dropPendingDockFlick() { m_pendingDockFlick.reset(); }

void MouseInteractionService::cancelPendingDockFlickIfMoved(Point point)
{
    // Coming back does not restore the flick: a sample 9 pt from the press ends it, even if the
    // release is at the starting point.
    if (m_pendingDockFlick && FlickPolicy::hasMovedTooFar(m_pendingDockFlick->downPoint, point))
        m_pendingDockFlick.reset();
}

void MouseInteractionService::handleDockFlickRelease(const PointerEvent &event, Point point)
{
    if (!isFeatureEnabled(ProductFeature::flickDock) || m_dockHitTester.isApplicationExposeActive()) {
        m_pendingDockFlick.reset();
        return;
    }
    if (!m_pendingDockFlick)
        return;
    const DockFlickGesture flick = *m_pendingDockFlick;
    // Taken out before the tests, so one press leads to at most one attempt, whatever the outcome.
    m_pendingDockFlick.reset();
    if (FlickPolicy::isBlocked(event.modifierFlags) || event.clickCount > 1 || m_dragIsWindowMove
        || !FlickPolicy::isWithinTimeout(m_scheduler.uptime() - flick.downTime)
        || FlickPolicy::hasMovedTooFar(flick.downPoint, point) || !m_options.isDockHit(point))
        return;
    const auto application = m_dockHitTester.application(point);
    // The icon under the release must belong to the application that was pressed, and that
    // application must still be frontmost.
    if (!application || application->processIdentifier != flick.processIdentifier
        || m_windowManager.frontmostProcessIdentifier() != flick.processIdentifier)
        return;
    m_windowManager.minimizeWindows(flick.processIdentifier);
    if (m_onFeatureUsed)
        m_onFeatureUsed(ProductFeature::flickDock);
    dismissDockPreview(false);
    diagnose(QStringLiteral("dock_flick_triggered"), point,
             {{QStringLiteral("app"), applicationName(*application)},
              {QStringLiteral("pid"), QString::number(flick.processIdentifier)}});
}

// --- Window shake ----------------------------------------------------------------------------

void MouseInteractionService::beginShake(Point point) { m_shakeGesture.begin(point.x, m_scheduler.uptime()); }

void MouseInteractionService::resetShake() { m_shakeGesture.reset(); }

void MouseInteractionService::updateShake(Point point)
{
    // The drag window is tested first, so samples without one do not add to the gesture.
    if (!m_dragWindow || !m_shakeGesture.update(point.x, m_scheduler.uptime(), m_preferences.shakeSensitivity.value()))
        return;
    // Unreadable owner: nothing happens, and the drag no longer snaps.
    const auto pid = m_windowManager.ownerProcessIdentifier(*m_dragWindow);
    if (!pid)
        return;
    // The chosen targets are dropped together with their previews, so none stays set that the user
    // can no longer see.
    m_edgeTarget.reset();
    m_islandAction.reset();
    m_lastReportedIslandAction.reset();
    m_edgePreview.hide();
    m_snapIsland.hide();
    m_windowManager.toggleHideOthers(*pid);
    // Raised after the others are toggled, so that the shaken window ends up in front.
    m_windowManager.raise(*m_dragWindow);
    if (m_onFeatureUsed)
        m_onFeatureUsed(ProductFeature::aeroShake);
    diagnose(QStringLiteral("aero_shake_triggered"), point, {{QStringLiteral("owner_pid"), QString::number(*pid)}});
}

} // namespace Vorazar
