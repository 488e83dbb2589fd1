/*
 * Decides whether the proxy stage hides the frames a write of the real window will pass through,
 * and widens the stage when it does not. canCommitFrame only reads what the surfaces have
 * published, while publishCommitCoverage adds the missing frames, flushes them and waits until
 * they are presented. Once the window's frame has been verified, retirePublishedCommitCoverage
 * shrinks the input shields again and clears the pending coverage. These steps share the active
 * session, whose generation and primary display height must still be current before a write is
 * judged or prepared. The remaining functions supply frames, durations and report details.
 */
#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Core/Overlays/Layer.h"
#include "Features/Animations/Proxy/WindowProxySessionTransaction.h"
#include "Features/Animations/WindowProxyBackdropCoverage.h"
#include "Platform/Displays.h"

#include "Features/Animations/WindowProxyMotionPose.h"
#include "Shared/Scheduler.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace Vorazar {

double WindowProxyAnimationController::primaryDisplayHeight() const
{
    // The height comes from the screen list entry with the main display's ID. The main screen is
    // the fallback when there is no such ID or entry, and 0 stands for no screen at all.
    if (const auto mainID = m_displays.mainDisplayID()) {
        for (const auto &screen : m_displays.screens()) {
            if (screen.displayID == mainID)
                return screen.frame.height();
        }
    }
    if (const auto main = m_displays.mainScreen())
        return main->frame.height();
    return 0;
}

QList<Rect> WindowProxyAnimationController::uncoveredDisplayFrames() const
{
    QSet<std::uint32_t> covered;
    if (m_activeSession) {
        for (const AnimationSession *surface : m_activeSession->surfaces())
            covered.insert(surface->displayID);
    }
    const double primaryHeight = primaryDisplayHeight();
    QList<Rect> frames;
    for (const auto &screen : m_displays.screens()) {
        // A screen without an ID cannot be matched to a surface, so it counts as uncovered.
        if (screen.displayID && covered.contains(*screen.displayID))
            continue;
        frames.append(WindowProxyAnimationGeometry::accessibilityRect(screen.frame, primaryHeight));
    }
    return frames;
}

double WindowProxyAnimationController::commitBackdropPadding() const
{
    if (!m_activeSession || !m_activeSession->geometry)
        return 0;
    return m_activeSession->geometry->backdropPadding();
}

bool WindowProxyAnimationController::hasCurrentCommitSession(const std::stop_token &cancellation) const
{
    // The session must match both the running generation and the current operation. The height
    // comparison catches a change of the primary display, after which the session's geometry would
    // convert frames with an outdated height.
    const auto &session = m_activeSession;
    return session && session->geometry && isCurrent(session->generation, cancellation)
        && m_operationGeneration == session->generation
        && primaryDisplayHeight() == session->geometry->primaryDisplayHeight();
}

bool WindowProxyAnimationController::canCommitFrame(const Rect &from, const Rect &to, WindowFrameWriteOrder order,
                                                    const std::stop_token &cancellation) const
{
    if (!hasCurrentCommitSession(cancellation))
        return false;
    const auto required = m_activeSession->geometry->requiredCommitCoverage(from, to, order);
    if (!required)
        return false;
    const auto surfaces = m_activeSession->surfaces();
    for (const Rect &frame : *required) {
        for (const AnimationSession *surface : surfaces) {
            // Each required frame is cut to the part this surface's backdrop can show. With layers
            // spanning 0 to 1000 and 1000 to 2000, a frame from 900 to 1100 is checked as 900 to
            // 1000 on the first and 1000 to 1100 on the second. A surface without a backdrop layer
            // contributes a null frame, and empty cuts add no condition.
            const Rect layerFrame = surface->backdropLayer ? surface->backdropLayer->model().frame() : Rect::null();
            const Rect clip = frame.intersection(layerFrame);
            if (clip.isNull() || clip.isEmpty())
                continue;
            if (!WindowProxyBackdropCoverage::covers(clip, surface->publishedBackdropCoverage))
                return false;
        }
    }
    return true;
}

QCoro::Task<bool> WindowProxyAnimationController::publishCommitCoverage(Rect from, Rect to, WindowFrameWriteOrder order,
                                                                        std::stop_token cancellation)
{
    if (!hasCurrentCommitSession(cancellation))
        co_return false;
    // The session is kept in a local because the member may point to another one after the wait.
    const auto session = m_activeSession;
    const auto required = session->geometry->requiredCommitCoverage(from, to, order);
    if (!required)
        co_return false;
    const std::uint64_t generation = session->generation;
    // The new frames are combined with those still pending from earlier writes, so a second write
    // does not drop the first one's shield. The shield and the backdrop are both changed before
    // the flush, and only then does the wait begin.
    session->pendingCommitCoverage = WindowProxyBackdropCoverage::retaining(session->pendingCommitCoverage, *required);
    shieldInput(*session, session->pendingCommitCoverage);
    showBackdrop(*session, WindowProxyBackdropCoverage::retaining(session->backdropCoverage, *required));
    WindowProxySessionTransaction::flush(session->surfaces());

    const Lifetime::Token alive = m_alive;
    auto presented = waitForStagePresentation(session, generation, cancellation);
    const bool shown = co_await presented;
    // The order matters: the lifetime token is tested before the members are read, because the
    // controller may be gone by now. A newer generation, a stop request or another session also
    // gives false, even if the frames were shown.
    co_return shown && !alive.expired() && generation == m_generation && !cancellation.stop_requested()
        && m_activeSession == session;
}

std::optional<Rect> WindowProxyAnimationController::accessibilityPresentationFrame(const AnimationSession &session)
{
    if (!session.geometry)
        return std::nullopt;
    // Starts from the proxy layer's visible frame, not its final one, so during a motion the
    // result is where the proxy is seen at that moment.
    return session.geometry->accessibilityFrame(session.contentFrame(visibleProxyLayerFrame(session)));
}

bool WindowProxyAnimationController::retirePublishedCommitCoverage(
    const WindowProxyAnimationGeometry &geometry, const QList<std::optional<Rect>> &presentationFramesAccessibility,
    const Rect &verifiedFrameAccessibility, const std::function<void(const QList<Rect> &)> &updateShields,
    const std::function<void()> &retirePendingCommit)
{
    QList<Rect> needed;
    // One missing presentation rejects the whole retirement before anything is computed. Both
    // callbacks run only after the last surface has passed, so a false result leaves the shields
    // and the pending coverage as they were.
    for (const auto &presentation : presentationFramesAccessibility) {
        if (!presentation)
            return false;
    }
    for (const auto &presentation : presentationFramesAccessibility) {
        const auto covered = geometry.coveredShadowStageLocalFrame(verifiedFrameAccessibility);
        // The verified frame is passed twice, which makes the handoff run from where this surface
        // shows the proxy to where the window really is. The area between them stays shielded.
        const auto handoff =
            geometry.retargetGeometry(*presentation, verifiedFrameAccessibility, verifiedFrameAccessibility);
        if (!covered || !handoff)
            return false;
        const QList<Rect> surface =
            WindowProxyBackdropCoverage::retaining({*covered}, handoff->handoffBackdropFramesInStage);
        needed = WindowProxyBackdropCoverage::retaining(needed, surface);
    }
    updateShields(needed);
    retirePendingCommit();
    return true;
}

void WindowProxyAnimationController::retirePublishedCommitCoverage(AnimationSession &session,
                                                                   const Rect &verifiedFrameAccessibility,
                                                                   const std::function<void(Rect)> &commitDidPublish)
{
    if (!session.geometry)
        return;
    QList<std::optional<Rect>> presentations;
    for (const AnimationSession *surface : session.surfaces())
        presentations << accessibilityPresentationFrame(*surface);
    // The lambdas may refer to the session because they are called before this function returns.
    const bool retired = retirePublishedCommitCoverage(
        *session.geometry, presentations, verifiedFrameAccessibility,
        [&session](const QList<Rect> &covering) { shieldInput(session, covering); },
        [&session] { session.pendingCommitCoverage.clear(); });
    if (retired && commitDidPublish)
        commitDidPublish(verifiedFrameAccessibility);
}

std::optional<Rect> WindowProxyAnimationController::currentWindowFrame(std::uint32_t windowID) const
{
    const auto entry = currentWindowEntry(windowID);
    if (!entry)
        return std::nullopt;
    return entry->bounds;
}

double WindowProxyAnimationController::submittedMotionDuration(double requested)
{
    // Keeps the duration between 0.06 and 0.45 seconds: 0.02 becomes 0.06, 0.2 stays and 1.0
    // becomes 0.45. With this order of arguments a NaN comes out as 0.06.
    return std::min(0.45, std::max(0.06, requested));
}

QMap<QString, QString> WindowProxyAnimationController::submissionDetails(double duration,
                                                                         const QList<std::uint32_t> &stageDisplayIDs)
{
    QStringList ids;
    for (const std::uint32_t id : stageDisplayIDs)
        ids << QString::number(id);
    // The duration comes in seconds, so 0.25 is reported as "250.0". Displays 1 and 2 are reported
    // as "1,2".
    return {{QStringLiteral("duration_ms"), QString::asprintf("%.1f", duration * 1000)},
            {QStringLiteral("stage_display_ids"), ids.join(QLatin1Char(','))}};
}

QCoro::Task<SleepResult> WindowProxyAnimationController::sleepForDisplayFrames(int count,
                                                                               const Platform::Screen &screen,
                                                                               std::stop_token cancellation)
{
    // This is not a coroutine itself: the screen is read before the scheduler's task is returned,
    // so the reference need not outlive the call.
    return m_scheduler.sleepNanoseconds(std::uint64_t(displayFramesDuration(count, screen.maximumFramesPerSecond)),
                                        std::move(cancellation));
}

} // namespace Vorazar
