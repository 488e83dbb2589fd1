#include "Features/DockPreviews/DockHitTestPrefilter.h"

namespace Vorazar {

DockHitTestPrefilter::DockHitTestPrefilter(Sources sources) : m_sources(std::move(sources)) {}

DockPosition DockHitTestPrefilter::currentDockPosition()
{
    const double now = m_sources.uptime();
    if (now < m_positionCache.expiresAt)
        return m_positionCache.value;
    m_positionCache = {now + positionLifetime, dockPositionFromDefaultsValue(m_sources.orientation())};
    return m_positionCache.value;
}

bool DockHitTestPrefilter::isLikelyDockHit(Point cocoaPoint)
{
    const auto visibleFrame = m_sources.visibleFrameAt(cocoaPoint);
    if (!visibleFrame)
        return false;
    return isLikelyDockHit(cocoaPoint, *visibleFrame, currentDockPosition());
}

bool DockHitTestPrefilter::isLikelyDockHit(Point cocoaPoint, const Rect &visibleFrame, DockPosition position)
{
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
