#include "Features/Animations/Proxy/WindowProxyAnimationController.h"

#include "Core/Overlays/Layer.h"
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

std::optional<Rect> WindowProxyAnimationController::currentWindowFrame(std::uint32_t windowID) const
{
    const auto entry = currentWindowEntry(windowID);
    if (!entry)
        return std::nullopt;
    return entry->bounds;
}

double WindowProxyAnimationController::submittedMotionDuration(double requested)
{
    return std::min(0.45, std::max(0.06, requested));
}

QMap<QString, QString> WindowProxyAnimationController::submissionDetails(double duration,
                                                                         const QList<std::uint32_t> &stageDisplayIDs)
{
    QStringList ids;
    for (const std::uint32_t id : stageDisplayIDs)
        ids << QString::number(id);
    return {{QStringLiteral("duration_ms"), QString::asprintf("%.1f", duration * 1000)},
            {QStringLiteral("stage_display_ids"), ids.join(QLatin1Char(','))}};
}

QCoro::Task<SleepResult> WindowProxyAnimationController::sleepForDisplayFrames(int count, const Platform::Screen &screen,
                                                                                std::stop_token cancellation)
{
    return m_scheduler.sleepNanoseconds(std::uint64_t(displayFramesDuration(count, screen.maximumFramesPerSecond)),
                                        std::move(cancellation));
}

} // namespace Vorazar
