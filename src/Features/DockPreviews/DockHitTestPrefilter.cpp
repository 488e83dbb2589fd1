/*
 * Answers point queries from a small time-limited cache, so that frequent calls seldom reach the
 * preferences. `refreshPosition` fills the cache with the side and the Dock's existence together,
 * and the instance test then passes that side and the screen's visible frame to the static test,
 * which is plain arithmetic.
 */
#include "Features/DockPreviews/DockHitTestPrefilter.h"

#include "Core/Windows/ScreenGeometry.h"
#include "Shared/Scheduler.h"
#include "Shared/UserDefaultsDomains.h"

namespace Vorazar {

namespace {

const QString prefilterDockDomain = QStringLiteral("com.apple.dock");

} // namespace

DockHitTestPrefilter::DockHitTestPrefilter(Sources sources)
    : m_sources(std::move(sources))
{
}

// The lambdas keep references to the arguments and read them at each call, not at construction.
DockHitTestPrefilter::DockHitTestPrefilter(const UserDefaultsDomains &domains, const ScreenGeometry &screens,
                                           Scheduler &scheduler)
    : DockHitTestPrefilter(Sources{.visibleFrameAt = [&screens](Point point) -> std::optional<Rect> {
                                       const auto screen = screens.screenContainingCocoaPoint(point);
                                       return screen ? std::optional(screen->visibleFrame) : std::nullopt;
                                   },
                                   .orientation = [&domains]() -> std::optional<QString> {
                                       const auto dock = domains.domain(prefilterDockDomain);
                                       return dock ? dock->stringForKey(QStringLiteral("orientation")) : std::nullopt;
                                   },
                                   .uptime = [&scheduler] { return scheduler.uptime(); },
                                   .dockExists = [&domains] { return domains.domain(prefilterDockDomain) != nullptr; }})
{
}

void DockHitTestPrefilter::refreshPosition()
{
    const double now = m_sources.uptime();
    // A side read at uptime 10 is kept until 11.5; at exactly 11.5 it is read again. The initial
    // expiry of 0 makes the first call read.
    if (now < m_positionCache.expiresAt)
        return;
    m_positionCache = {now + positionLifetime, dockPositionFromDefaultsValue(m_sources.orientation()),
                       !m_sources.dockExists || m_sources.dockExists()};
}

DockPosition DockHitTestPrefilter::currentDockPosition()
{
    refreshPosition();
    return m_positionCache.value;
}

bool DockHitTestPrefilter::isLikelyDockHit(Point cocoaPoint)
{
    refreshPosition();
    // Checked before the screen lookup, which is pointless without a Dock.
    if (!m_positionCache.dockExists)
        return false;
    const auto visibleFrame = m_sources.visibleFrameAt(cocoaPoint);
    if (!visibleFrame)
        return false;
    return isLikelyDockHit(cocoaPoint, *visibleFrame, currentDockPosition());
}

bool DockHitTestPrefilter::isLikelyDockHit(Point cocoaPoint, const Rect &visibleFrame, DockPosition position)
{
    // Cocoa y grows upward, so the bottom band lies below a limit. With `minY` 70 it holds y up to
    // 166; with `maxX` 1440 the right band starts at x 1344. The limits themselves count as hits.
    switch (position) {
    case DockPosition::bottom:
        return cocoaPoint.y <= visibleFrame.minY() + bandDepth;
    case DockPosition::left:
        return cocoaPoint.x <= visibleFrame.minX() + bandDepth;
    case DockPosition::right:
        return cocoaPoint.x >= visibleFrame.maxX() - bandDepth;
    }
    return false;
}

} // namespace Vorazar
